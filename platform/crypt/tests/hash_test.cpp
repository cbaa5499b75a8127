/*
 * Exercises key containers and SHA-1 hashing through provider and hash handles. A provider is
 * acquired first, a hash is created from it, fed, read and destroyed, and the provider is released
 * last. The Sha1 suite takes this path with known vectors and checks the size queries and the
 * finished state on the way. The plain tests cover container errors, a refused algorithm and null
 * handles.
 */
#include "platform/crypt.h"
#include "platform/win32/lasterror.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte gives two lowercase digits, high half first, so 0xda becomes "da" and a digest of 20
// bytes becomes 40 characters.
std::string Hex(const BYTE* bytes, DWORD size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

TEST(CryptContext, DefaultContainerOpensAndNamedOnesAreMadeOnce) {
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    ASSERT_TRUE(
        CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));

    // A named container must be created before flags of 0 can open it. The test therefore depends
    // on this name not existing when it starts.
    EXPECT_FALSE(CryptAcquireContextW(&provider, u"XVrn_test", nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEYSET));
    ASSERT_TRUE(
        CryptAcquireContextW(&provider, u"XVrn_test", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    // Created through the wide call and found through the narrow one: both have to work on the
    // same set of containers.
    EXPECT_FALSE(
        CryptAcquireContextA(&provider, "XVrn_test", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_EXISTS));
    ASSERT_TRUE(CryptAcquireContextA(&provider, "XVrn_test", nullptr, PROV_RSA_FULL, 0));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));

    EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, nullptr, 24, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_PROV_TYPE));
    // The variable held an already released handle, so a failed call has to overwrite it with 0.
    EXPECT_EQ(provider, 0u);
    EXPECT_FALSE(CryptReleaseContext(0, 0));
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The digest is in lowercase to compare equal to what Hex gives.
struct Vector {
    const char* name;
    std::string input;
    const char* digest;
};
PRINT_CASE_BY_NAME(Vector)

class Sha1 : public ::testing::TestWithParam<Vector> {};

TEST_P(Sha1, GivesThePublishedDigest) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0));
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
    const std::string& input = GetParam().input;
    // Fed in two pieces, as callers may.
    size_t half = input.size() / 2;
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(input.data()),
                              static_cast<DWORD>(half), 0));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(input.data()) + half,
                              static_cast<DWORD>(input.size() - half), 0));
    DWORD size = 0, sizeLength = sizeof size;
    ASSERT_TRUE(
        CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0));
    EXPECT_EQ(size, 20u);
    DWORD length = 0;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &length, 0));
    EXPECT_EQ(length, 20u);
    BYTE digest[20];
    // One byte short. The refused read must set length to the needed 20, which the next call uses
    // as its buffer size, and must leave the digest readable.
    length = 19;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(length, 20u);
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    EXPECT_EQ(Hex(digest, length), GetParam().digest);
    // Reading again gives the same value; adding more is refused.
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    EXPECT_EQ(Hex(digest, length), GetParam().digest);
    EXPECT_FALSE(CryptHashData(hash, digest, 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH_STATE));
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

INSTANTIATE_TEST_SUITE_P(
    PublishedVectors, Sha1,
    ::testing::Values(
        Vector{"Empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        Vector{"Abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        Vector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        Vector{"MillionA", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return info.param.name; });

TEST(CryptHash, OtherAlgorithmsAndBadHandlesAreRefused) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0));
    // The refusal concerns this call only: CryptSignMessage does accept MD5, named by its object
    // identifier.
    EXPECT_FALSE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_ALGID));
    EXPECT_EQ(hash, 0u);
    EXPECT_FALSE(CryptCreateHash(0, CALG_SHA1, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CryptHashData(0, nullptr, 0, 0));
    EXPECT_FALSE(CryptDestroyHash(0));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

} // namespace
