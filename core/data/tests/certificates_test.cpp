/*
 * Checks how certificates are read, described, searched for and chosen, mostly with certificates
 * made on the spot. MakeCertificate writes each one into the folder of the "MY" store, where
 * searches and dialogs find it, and returns its DER bytes, which the tests compare with what comes
 * back. Nobody has to answer a window: message boxes are recorded, and a hook hands each dialog to
 * the action the test has stored. An action must therefore be set before the call that opens the
 * dialog, and must close that dialog itself. Certificate contexts that a test receives are freed
 * by that test.
 */
#include "core/data/certdialogs.h"
#include "core/data/certificates.h"
#include "core/data/digest.h"
#include "core/data/tests/sendfixture.h"
#include "platform/crypt/viewer/viewer.h"
#include "platform/win32/ctl_views.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using sendtest::MessageBoxes;

std::string Utf8(const std::u16string& text) {
    return MessageBoxes::Utf8(text.c_str());
}
std::string Utf8(const _bstr_t& text) {
    return MessageBoxes::Utf8(static_cast<const WCHAR*>(text));
}

// A certificate made here: the subject's entries (short name, UTF-8 value) in order,
// validity from `from` to `to` seconds around now, issued by the test PKI's intermediate
// (or by itself), written as a PEM file into "MY" under the file name.
struct Made {
    // Only the name within the "MY" folder, not a full path.
    std::string file;
    std::string der;
};

// By default the certificate has been valid for a day, stays valid for 30 more, and is issued by
// the intermediate. A file name used twice overwrites the earlier certificate.
Made MakeCertificate(const std::string& file,
                     const std::vector<std::pair<std::string, std::string>>& subject,
                     long from = -86400, long to = 86400 * 30, bool selfIssued = false) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // The field counts from zero, so 2 means an X.509 version 3 certificate.
    X509_set_version(x, 2);
    // Kept across calls, so that two certificates from the same issuer never share a serial number
    // within one run; the first gets 1001.
    static long serial = 1000;
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(x), from);
    X509_gmtime_adj(X509_getm_notAfter(x), to);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    // The first -1 lets OpenSSL measure the value, the second appends the entry at the end, and
    // the 0 starts a new name component. Two CN entries thus stay separate and in the order given,
    // which the name tests rely on.
    for (const auto& [field, value] : subject)
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0);
    // Both stay null for a self-issued certificate; the lines below then fall back to its own name
    // and key.
    X509* issuer = nullptr;
    EVP_PKEY* issuerKey = nullptr;
    if (!selfIssued) {
        FILE* in = std::fopen(sendtest::Pki("inter.pem").c_str(), "r");
        issuer = PEM_read_X509(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        in = std::fopen(sendtest::Pki("inter.key").c_str(), "r");
        issuerKey = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
        std::fclose(in);
    }
    // The name is copied, so the subject must be complete by now; otherwise a self-issued
    // certificate would get an issuer that differs from its subject.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    // The signature covers all the fields set above, so signing comes last.
    X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256());
    const std::filesystem::path folder = std::filesystem::path(PlatformCertStoreRoot()) / "MY";
    std::filesystem::create_directories(folder);
    FILE* out = std::fopen((folder / file).c_str(), "w");
    PEM_write_X509(out, x);
    std::fclose(out);
    Made made{file, {}};
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, and OPENSSL_free has to release
    // it. DER may contain zero bytes, so the length is passed on to the string.
    const int length = i2d_X509(x, &der);
    made.der.assign(reinterpret_cast<char*>(der), size_t(length));
    OPENSSL_free(der);
    // These free functions accept null, so the self-issued case needs no branch. The certificate
    // holds its own reference to the key, which is why the key is freed here as well.
    X509_free(x);
    X509_free(issuer);
    EVP_PKEY_free(issuerKey);
    EVP_PKEY_free(key);
    return made;
}

// Gives null if the bytes are no certificate; otherwise the caller frees the context.
PCCERT_CONTEXT FromDer(const std::string& der) {
    return CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()));
}

// Null turns into an empty string, so a search that finds nothing shows up as a failed comparison
// and not as a crash.
std::string Der(PCCERT_CONTEXT certificate) {
    return certificate ? std::string(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                     certificate->cbCertEncoded)
                       : std::string();
}

std::string Base64Of(const std::string& der) {
    PCCERT_CONTEXT certificate = FromDer(der);
    const std::string text = Utf8(CertificateToBase64(certificate));
    FreeCertificate(certificate);
    return text;
}

class Certificates : public ::testing::Test {
protected:
    // Runs before every test, ahead of the certificates the test adds itself.
    void SetUp() override { testpki::InstallStandard(); }
    MessageBoxes boxes_;
    testpki::PasswordHook password_{testpki::GivePassword};
};

} // namespace

TEST_F(Certificates, NamesGiveTheLastOfSeveralAttributesAndKeepQuotesCommasAndAccents) {
    const Made made = MakeCertificate("names.pem", {{"C", "CZ"},
                                                    {"O", "Nov\xc3\xa1k, \"Syn\" a spol."},
                                                    {"CN", "First Name"},
                                                    {"CN", "Last; Name"},
                                                    {"description", "for forms"}});
    PCCERT_CONTEXT certificate = FromDer(made.der);
    ASSERT_NE(certificate, nullptr);
    const CERT_NAME_BLOB& subject = certificate->pCertInfo->Subject;
    EXPECT_EQ(Utf8(CertNameText(subject, szOID_COMMON_NAME)), "Last; Name");
    EXPECT_EQ(Utf8(CertNameText(subject, szOID_ORGANIZATION_NAME)),
              "Nov\xc3\xa1k, \"Syn\" a spol.");
    EXPECT_EQ(Utf8(CertNameText(subject, szOID_DESCRIPTION)), "for forms");
    EXPECT_EQ(Utf8(CertNameText(subject, "2.5.4.7")), "") << "no locality";
    // The full subject still lists the first CN; only the lookup of a single attribute settles on
    // the last one.
    EXPECT_NE(Utf8(CertificateSubjectName(certificate)).find("First Name"), std::string::npos);
    FreeCertificate(certificate);
}

TEST_F(Certificates, ValidityDatesAreShownInLocalTime) {
    // Valid from 23:30 UTC yesterday: in a zone nine hours ahead that is today's date.
    const std::time_t now = std::time(nullptr);
    const long sinceMidnight = long(now % 86400);
    // Goes back to midnight UTC and then another half hour. At 10:00 UTC, sinceMidnight is 36000
    // and from is -37800, which is 10.5 hours ago: 23:30 yesterday.
    const long from = -sinceMidnight - 1800;
    const Made made = MakeCertificate("dated.pem", {{"CN", "Dated"}}, from);
    const std::string text = Base64Of(made.der);
    const char* previous = std::getenv("TZ");
    // A copy, because the pointer from getenv may no longer hold after setenv.
    const std::string kept = previous ? previous : "";
    // POSIX zone texts count westward, so "-9" means nine hours ahead of UTC. The C library takes
    // up the change with tzset.
    setenv("TZ", "JST-9", 1);
    tzset();
    std::u16string local;
    // EXPECT and not ASSERT: a failure must not leave the test before the zone is put back, or
    // later tests would run in the wrong one.
    EXPECT_TRUE(CertificateInfo(text.c_str(), 2, u"yyyy-MM-dd", &local));
    if (previous)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    std::tm utc{};
    // The expected date comes from the same now as the offset, so the two agree even if midnight
    // passes during the test.
    gmtime_r(&now, &utc);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &utc);
    EXPECT_EQ(Utf8(local), today) << "23:30 UTC is 08:30 the next day nine hours ahead";
}

TEST_F(Certificates, PropertyAndInfoTablesAnswerEveryKind) {
    const Made made = MakeCertificate("table.pem", {{"C", "CZ"}, {"O", "Office"}, {"CN", "Clerk"}});
    const std::string text = Base64Of(made.der);
    struct Case {
        int kind;
        int attribute;
        VARTYPE type;
        std::string value;
    };
    // Attribute -1 asks for the whole name, 0 for the common name and 10 for the organization;
    // kind 0 reads the subject and kind 1 the issuer. Only the texts are compared with the value
    // column: the date is checked by its type alone, and the number directly against -1.
    const Case cases[] = {
        {0, -1, VT_BSTR, "CZ, Office, Clerk"},
        {0, 0, VT_BSTR, "Clerk"},
        {0, 10, VT_BSTR, "Office"},
        {1, 0, VT_BSTR, "Test Intermediate CA"},
        {2, 1, VT_FILETIME, ""},
        {4, 0, VT_I2, "-1"},
    };
    for (const Case& c : cases) {
        _variant_t value;
        ASSERT_TRUE(CertificateProperty(text.c_str(), c.kind, c.attribute, &value));
        EXPECT_EQ(value.vt, c.type) << c.kind << "/" << c.attribute;
        if (c.type == VT_BSTR) {
            EXPECT_EQ(Utf8(_bstr_t(value.bstrVal)), c.value);
        }
        if (c.type == VT_I2) {
            EXPECT_EQ(value.iVal, -1);
        }
    }
    // An unknown kind fails, while an empty certificate text succeeds without writing anything. A
    // true result is thus no proof that a value was set.
    _variant_t untouched(LONG(5));
    EXPECT_FALSE(CertificateProperty(text.c_str(), 5, 0, &untouched));
    EXPECT_TRUE(CertificateProperty("", 0, 0, &untouched));
    EXPECT_EQ(untouched.vt, VT_I4) << "no certificate: nothing written";

    struct InfoCase {
        int kind;
        std::u16string attribute;
        std::string value;
    };
    // An empty attribute means the common name, and other attributes go by their dotted OID. The
    // word "all" counts only in lower case: "ALL" still succeeds, but replaces the output with an
    // empty text.
    const InfoCase infos[] = {{0, u"", "Clerk"},
                              {0, u"all", "CZ, Office, Clerk"},
                              {0, u"ALL", ""},
                              {0, u"2.5.4.10", "Office"},
                              {1, u"2.5.4.3", "Test Intermediate CA"}};
    for (const InfoCase& c : infos) {
        std::u16string out = u"(untouched)";
        ASSERT_TRUE(CertificateInfo(text.c_str(), c.kind, c.attribute, &out));
        EXPECT_EQ(Utf8(out), c.value) << Utf8(c.attribute);
    }
    std::u16string out = u"(untouched)";
    // An unknown kind fails and leaves the output as it was, unlike an unknown attribute.
    EXPECT_FALSE(CertificateInfo(text.c_str(), 4, u"", &out));
    EXPECT_EQ(out, u"(untouched)");
}

TEST_F(Certificates, TheSummaryNamesHolderIssuerAndValidity) {
    const Made made = MakeCertificate("summary.pem", {{"CN", "Clerk"}});
    PCCERT_CONTEXT certificate = FromDer(made.der);
    const std::string summary = Utf8(CertificateSummary(certificate));
    EXPECT_NE(summary.find("Issued to: Clerk"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Issued by: Test Intermediate CA"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Valid from "), std::string::npos) << summary;
    // No placeholder of the format may be left unfilled in the text.
    EXPECT_EQ(summary.find("%d"), std::string::npos) << summary;
    FreeCertificate(certificate);
}

TEST_F(Certificates, TheSigningCheckRefusesExpiredBeforeSelfIssued) {
    // Ended a day ago and self-issued too, so both refusals would apply; the caption shows which
    // check comes first.
    const Made expiredSelf =
        MakeCertificate("old.pem", {{"CN", "Old Self"}}, -86400 * 10, -86400, true);
    const Made self = MakeCertificate("self.pem", {{"CN", "Self"}}, -86400, 86400, true);
    const Made good = MakeCertificate("good.pem", {{"CN", "Good"}});
    struct Case {
        const Made* made;
        bool ok;
        const char* caption;
    };
    for (const Case& c :
         {Case{&expiredSelf, false, "Certificate not valid"},
          Case{&self, false, "Certificate cannot sign"}, Case{&good, true, nullptr}}) {
        // The list of boxes outlasts a round, so it is emptied for the count below to cover this
        // certificate only.
        MessageBoxes::Seen().clear();
        PCCERT_CONTEXT certificate = FromDer(c.made->der);
        EXPECT_EQ(CheckSigningCertificate(nullptr, certificate), c.ok) << c.made->file;
        if (c.caption) {
            ASSERT_EQ(MessageBoxes::Seen().size(), 1u);
            // Compares only the start of the message; the text after the caption may vary.
            EXPECT_EQ(MessageBoxes::Seen()[0].rfind(c.caption, 0), 0u) << MessageBoxes::Seen()[0];
        } else {
            EXPECT_TRUE(MessageBoxes::Seen().empty());
        }
        FreeCertificate(certificate);
    }
}

TEST_F(Certificates, Base64WithLineBreaksGivesTheSameCertificateAndBadTextGivesNone) {
    const Made made = MakeCertificate("b64.pem", {{"CN", "Coded"}});
    std::string text = Base64Of(made.der);
    std::string broken;
    // Cuts the text into lines of 64 characters, the last one possibly shorter, each ended by CR
    // LF.
    for (size_t i = 0; i < text.size(); i += 64)
        broken += text.substr(i, 64) + "\r\n";
    PCCERT_CONTEXT back = CertificateFromBase64(broken.c_str());
    EXPECT_EQ(Der(back), made.der);
    FreeCertificate(back);
    EXPECT_EQ(CertificateFromBase64(""), nullptr);
    EXPECT_TRUE(MessageBoxes::Seen().empty()) << "an empty text is no error";
    // The second text is proper Base64: 100 characters are 25 groups of four and decode to 75
    // bytes. It fails later than the first, because those bytes are only the beginning of a
    // certificate.
    for (const std::string& bad : {std::string("not base64 at all!"), text.substr(0, 100)}) {
        MessageBoxes::Seen().clear();
        EXPECT_EQ(CertificateFromBase64(bad.c_str()), nullptr);
        ASSERT_EQ(MessageBoxes::Seen().size(), 1u);
        EXPECT_EQ(MessageBoxes::Seen()[0].rfind("Error during CertCreateCertificateContext", 0),
                  0u);
    }
    EXPECT_EQ(Utf8(CertificateToBase64(nullptr)), "");
}

TEST_F(Certificates, ASubjectTextFindsTheWholeMatchBeforeOneThatContainsIt) {
    const Made anna = MakeCertificate("anna.pem", {{"CN", "Anna"}});
    const Made maria = MakeCertificate("maria.pem", {{"CN", "Anna Maria"}});
    for (int i = 0; i < 100; ++i)
        MakeCertificate("filler" + std::to_string(i) + ".pem",
                        {{"CN", "Filler " + std::to_string(i)}});
    // "Anna" is also part of "Anna Maria", so taking the first subject that contains the text
    // could return the wrong one. The lower-case "anna maria" shows that case does not matter.
    for (const auto& [subject, expected] :
         {std::pair{u"Anna", &anna}, std::pair{u"anna maria", &maria}}) {
        PCCERT_CONTEXT found = FindCertificateBySubjectText(nullptr, nullptr, _bstr_t(subject));
        EXPECT_EQ(Der(found), expected->der) << Utf8(std::u16string(subject));
        FreeCertificate(found);
    }
    EXPECT_EQ(FindCertificateBySubjectText(nullptr, nullptr, _bstr_t(u"Nobody")), nullptr);
}

TEST_F(Certificates, Sha1OfBytesIsTheDigestBothNamesGive) {
    const std::vector<uint8_t> digest = Sha1OfBytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    ASSERT_EQ(digest.size(), 20u);
    EXPECT_EQ(digest[0], 0xa9);
    EXPECT_EQ(digest[19], 0x9d);
    // 20 bytes make seven groups of four characters, the last of them padded with one "=".
    EXPECT_EQ(Sha1Base64OfBytes(reinterpret_cast<const uint8_t*>("abc"), 3),
              "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

// ---------------------------------------------------------------------------------------
// The dialogs, driven through the dialog hook
// ---------------------------------------------------------------------------------------

namespace {

// What the hook does with each dialog it is handed (the viewer's as well).
std::function<void(HWND)>& DialogAction() {
    // One action shared by all, because RunAction is a plain function that captures nothing and
    // must fetch it from somewhere.
    static std::function<void(HWND)> action;
    return action;
}

void RunAction(HWND dialog) {
    // With no action stored the dialog is left alone.
    if (DialogAction()) DialogAction()(dialog);
}

class CertificateDialogs : public Certificates {
protected:
    void SetUp() override {
        Certificates::SetUp();
        previous_ = PlatformSetDialogHook(RunAction);
    }
    void TearDown() override {
        PlatformSetDialogHook(previous_);
        // The action may hold references to locals of the test that has just ended, so it must not
        // outlive it.
        DialogAction() = nullptr;
    }
    PLATFORM_DIALOG_HOOK previous_ = nullptr;
};

int RowCount(HWND dialog, int list) {
    return int(SendMessageW(GetDlgItem(dialog, list), LVM_GETITEMCOUNT, 0, 0));
}

std::u16string Cell(HWND dialog, int list, int row, int column) {
    WCHAR buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    // Counted in characters, not bytes. The buffer starts zeroed, so a cell that cannot be read
    // gives an empty text.
    item.cchTextMax = 512;
    SendMessageW(GetDlgItem(dialog, list), LVM_GETITEMTEXTW, WPARAM(row),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void Select(HWND dialog, int list, int row) {
    LVITEMW state{};
    // The mask limits the change to the selected bit of this row, so calling Select again adds
    // rows in a list that allows several.
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(GetDlgItem(dialog, list), LVM_SETITEMSTATE, WPARAM(row),
                 reinterpret_cast<LPARAM>(&state));
}

// Compares the whole text of the first column, so "Anna" does not stop at "Anna Maria". Gives -1
// when no row matches.
int RowOf(HWND dialog, const std::u16string& commonName) {
    for (int row = 0; row < RowCount(dialog, kCertificateList); ++row)
        if (Cell(dialog, kCertificateList, row, 0) == commonName) return row;
    return -1;
}

} // namespace

TEST_F(CertificateDialogs, EachOfTwoSimilarSubjectsIsChosenExactly) {
    const Made anna = MakeCertificate("anna.pem", {{"CN", "Anna"}});
    const Made maria = MakeCertificate("maria.pem", {{"CN", "Anna Maria"}});
    for (const auto& [name, made] : {std::pair{u"Anna Maria", &maria}, std::pair{u"Anna", &anna}}) {
        std::u16string wanted = name;
        DialogAction() = [&](HWND dialog) {
            const int row = RowOf(dialog, wanted);
            // A list view takes row -1 as all rows, so a name that was not found must not reach
            // Select. A failed ASSERT leaves only this action, not the test.
            ASSERT_GE(row, 0);
            Select(dialog, kCertificateList, row);
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        };
        // With an empty subject there is nothing to search for, so the dialog opens and the action
        // picks the row.
        PCCERT_CONTEXT chosen = FindCertificateBySubject(nullptr, nullptr, u"");
        EXPECT_EQ(Der(chosen), made->der) << Utf8(wanted);
        FreeCertificate(chosen);
    }
    DialogAction() = [](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(Utf8(ChooseCertificate(nullptr, nullptr)), "");
}

TEST_F(CertificateDialogs, TheSigningDialogTakesAtMostTenOfTwelveSelectedRows) {
    // Two more than the ten places the dialog fills.
    for (int i = 0; i < 12; ++i)
        MakeCertificate("user" + std::to_string(i) + ".pem", {{"CN", "User " + std::to_string(i)}});
    PCCERT_CONTEXT signer = FindCertificateBySubjectText(nullptr, nullptr, _bstr_t(u"Form Signer"));
    std::vector<_bstr_t> texts{CertificateToBase64(signer)};
    FreeCertificate(signer);
    SIGNDIALOGPARAMS params;
    params.certificateTexts = &texts;
    params.alreadySigned = 1;
    params.flag = 1;
    std::vector<std::string> seen;
    DialogAction() = [&](HWND dialog) {
        seen.push_back(std::to_string(RowCount(dialog, kDocumentCertificateList)));
        EXPECT_EQ(IsDlgButtonChecked(dialog, kAddSignatureCheck), UINT(BST_CHECKED));
        WCHAR cancel[64] = {};
        GetDlgItemTextW(dialog, IDCANCEL, cancel, 64);
        EXPECT_EQ(std::u16string(cancel), u"Do not sign");
        // Clearing the check box empties the list; checking it lists the certificates once.
        CheckDlgButton(dialog, kAddSignatureCheck, 0);
        // CheckDlgButton changes the box without telling the dialog, so the click is sent by hand;
        // without it the list would not be updated.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kAddSignatureCheck, BN_CLICKED), 0);
        seen.push_back(std::to_string(RowCount(dialog, kDocumentCertificateList)));
        CheckDlgButton(dialog, kAddSignatureCheck, BST_CHECKED);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kAddSignatureCheck, BN_CLICKED), 0);
        seen.push_back(std::to_string(RowCount(dialog, kDocumentCertificateList)));
        // Rows are looked up by name, as their order in the store is not assumed. The digits are
        // ASCII, so widening them one by one is enough.
        for (int i = 0; i < 12; ++i)
            Select(dialog, kCertificateList,
                   RowOf(
                       dialog, u"User " + [](std::string t) {
                           return std::u16string(t.begin(), t.end());
                       }(std::to_string(i))));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(ChooseSigningCertificates(nullptr, kAddSignatureDialog, &params), 10);
    // One row at the start, none after clearing, and one again after checking: listing must not
    // add the same certificate twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "0", "1"}))
        << (MessageBoxes::Seen().empty() ? "" : MessageBoxes::Seen()[0]);
    int filled = 0;
    // Places that were not filled are null, so only the others are counted.
    for (PCCERT_CONTEXT c : params.chosen) {
        if (c) ++filled;
        FreeCertificate(c);
    }
    EXPECT_EQ(filled, 10);

    // Without document certificates and with no row selected, OK closes the dialog and zero
    // certificates are chosen.
    SIGNDIALOGPARAMS none;
    DialogAction() = [](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(ChooseSigningCertificates(nullptr, kCertificateListDialog, &none), 0);
}

TEST_F(CertificateDialogs, TheInfoButtonShowsTheSelectedCertificateInTheViewer) {
    std::u16string shownSubject;
    // The hook gets both dialogs, so the depth tells them apart: 0 is the list, and the next one
    // is the viewer opened from it.
    int depth = 0;
    DialogAction() = [&](HWND dialog) {
        if (depth++ == 0) {
            Select(dialog, kCertificateList, RowOf(dialog, u"Form Signer"));
            // SendMessageW returns only after the viewer has closed, so the action is entered a
            // second time inside this call, and the Cancel below reaches the list afterwards.
            SendMessageW(dialog, WM_COMMAND, kCertificateInfoButton, 0);
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        WCHAR subject[256] = {};
        GetDlgItemTextW(dialog, CRYPTUI_VIEW_SUBJECT, subject, 256);
        shownSubject = subject;
        EndDialog(dialog, IDOK);
    };
    // The list was cancelled, so nothing is chosen even though a row was selected and viewed.
    EXPECT_EQ(ChooseCertificateContext(nullptr), nullptr);
    EXPECT_EQ(Utf8(shownSubject), "C=CZ, O=Test PKI, CN=Form Signer")
        << (MessageBoxes::Seen().empty() ? "" : MessageBoxes::Seen()[0]);
}
