#!/usr/bin/env bash
# Makes samples/forms/address-notice-signed.fo: the address notice in the system's signature
# envelope, signed with xmlsec1 by a throw-away certificate authority made here and deleted
# afterwards (no key is kept anywhere). The signature verifies only against that authority,
# so the system reads the form with its signature marked as not verified; the tests sign
# with their own test PKI for everything that must verify.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 3650 \
  -subj '/C=CZ/O=Sample Forms/CN=Sample Root CA' >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
  -subj '/C=CZ/O=Sample Forms/CN=Sample Signer' >/dev/null 2>&1
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,nonRepudiation\n' > leaf.ext
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -days 3650 \
  -extfile leaf.ext -out signer.pem >/dev/null 2>&1
openssl pkcs12 -export -inkey signer.key -in signer.pem -passout pass:sample -out signer.p12
# The form's root element (without the XML declaration and the form instruction).
form=$(sed -e '/^<?xml/d' -e '/^<?formVrn/d' "$here/samples/forms/address-notice.fo")
dsig='http://www.w3.org/2000/09/xmldsig#'
cat > template.xml <<XML
<?xml version='1.0' encoding='UTF-8'?>
<dsig:Signature xmlns:dsig='$dsig'><dsig:SignedInfo><dsig:CanonicalizationMethod Algorithm='http://www.w3.org/2001/10/xml-exc-c14n#'/><dsig:SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/><dsig:Reference URI='#_1'><dsig:Transforms><dsig:Transform Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/></dsig:Transforms><dsig:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/><dsig:DigestValue></dsig:DigestValue></dsig:Reference></dsig:SignedInfo><dsig:SignatureValue></dsig:SignatureValue><dsig:KeyInfo><dsig:X509Data><dsig:X509Certificate></dsig:X509Certificate></dsig:X509Data></dsig:KeyInfo><dsig:Object Id='_1' MimeType='text/xml'>$form</dsig:Object></dsig:Signature>
XML
xmlsec1 --sign --pkcs12 signer.p12 --pwd sample --id-attr:Id Object \
  --output "$here/samples/forms/address-notice-signed.fo" template.xml >/dev/null
xmlsec1 --verify --trusted-pem root.pem --id-attr:Id Object \
  "$here/samples/forms/address-notice-signed.fo" >/dev/null 2>&1
echo "samples/forms/address-notice-signed.fo written"
