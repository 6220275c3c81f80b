// Signature Version 4: the rules of each scheme's canonical forms, the pre-signed URL's query, and
// the key cache. AWS's and OSS's published examples are the folders of tests/vectors.
#include "core/sigv4.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvault::core::sigv4 {
namespace {

constexpr Credentials kExampleCredentials{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
constexpr Scope kExampleScope{"20130524", "us-east-1", "s3"};
constexpr const char* kExampleHost = "examplebucket.s3.amazonaws.com";
constexpr const char* kExampleTime = "20130524T000000Z";

TEST(SigV4QueryForm, CallerParametersJoinTheSignedQuery) {
    const std::string base = "https://examplebucket.s3.amazonaws.com/test.txt";
    QuerySigning request{"GET", base,         kExampleHost,  "/test.txt",        "86400",
                         {},    kExampleTime, kExampleScope, kExampleCredentials};
    const std::string plain = presigned_url(request);

    // A parameter named like one of the five replaces its value in place.
    request.extra = {{"X-Amz-Expires", "3600"}};
    const std::string replaced = presigned_url(request);
    request.extra = {};
    request.expires = "3600";
    EXPECT_EQ(replaced, presigned_url(request));
    EXPECT_EQ(replaced.find("86400"), std::string::npos);

    // A lower-case name sorts after every "X-Amz-" one and takes part in the signature.
    request.expires = "86400";
    request.extra = {{"response-content-type", "text/plain"}};
    const std::string typed = presigned_url(request);
    const std::string query = plain.substr(0, plain.find("&X-Amz-Signature="));
    const std::string typed_prefix = query + "&response-content-type=text%2Fplain&X-Amz-Signature=";
    EXPECT_EQ(typed.substr(0, typed_prefix.size()), typed_prefix);
    EXPECT_EQ(typed.size(), typed_prefix.size() + 64);
    EXPECT_NE(typed.substr(typed_prefix.size()), plain.substr(plain.size() - 64));
}

TEST(SigV4CanonicalHeaders, SortedByNameNotByLine) {
    for (const Scheme* scheme : {&kS3, &kOss}) {
        const CanonicalHeaders h = canonical_headers(
            *scheme, {{"x-amz-meta-a-b", "2"}, {"x-amz-meta-a", "1"}, {"content-type", "b"}, {"content-type", "a"}});
        EXPECT_EQ(h.signed_headers, "content-type;content-type;x-amz-meta-a;x-amz-meta-a-b");
        EXPECT_EQ(h.lines, "content-type:a\ncontent-type:b\nx-amz-meta-a:1\nx-amz-meta-a-b:2\n");
        const CanonicalHeaders none = canonical_headers(*scheme, {});
        EXPECT_EQ(none.lines, "");
        EXPECT_EQ(none.signed_headers, "");
    }
}

TEST(SigV4CanonicalHeaders, ValueTrimmedAndFoldedOrOnlyTrimmed) {
    struct Case {
        const char* input;
        const char* folded;   // S3
        const char* trimmed;  // OSS
    };
    const Case cases[] = {
        {"  a   b  ", "a b", "a   b"},
        {"\ta\t\tb\r\n", "a b", "a\t\tb"},
        {"a \xc2\xa0 \xe3\x80\x80"
         "b",
         "a b",
         "a \xc2\xa0 \xe3\x80\x80"
         "b"},                                // U+00A0, U+3000 inside
        {"\xe3\x80\x80x\xc2\xa0", "x", "x"},  // and at the ends
        {"caf\xc3\xa9  na\xc3\xafve", "caf\xc3\xa9 na\xc3\xafve", "caf\xc3\xa9  na\xc3\xafve"},
        {"a\xe2\x80\x8b"
         "b",
         "a\xe2\x80\x8b"
         "b",
         "a\xe2\x80\x8b"
         "b"},  // U+200B is not white space
        {"bytes=0-9", "bytes=0-9", "bytes=0-9"},
        {"   ", "", ""},
        {"\xc2\xa0\t\xe3\x80\x80", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonical_header_value(kS3, c.input), c.folded) << '"' << c.input << '"';
        EXPECT_EQ(canonical_header_value(kOss, c.input), c.trimmed) << '"' << c.input << '"';
    }
    EXPECT_EQ(canonical_headers(kS3, {{"x-amz-meta-k", "  one \t two "}}).lines, "x-amz-meta-k:one two\n");
}

TEST(SigV4CanonicalHeaders, WhichHeadersEachSchemeSigns) {
    struct Case {
        const char* name;
        bool s3, oss;
    };
    const Case cases[] = {
        {"host", true, false},           {"content-type", true, true}, {"content-md5", true, true},
        {"x-amz-date", true, false},     {"x-amz-", true, false},      {"x-oss-date", false, true},
        {"x-oss-meta-a", false, true},   {"x-oss", false, false},      {"x-amz", false, false},
        {"x-amzdate", false, false},     {"range", false, false},      {"content-length", false, false},
        {"authorization", false, false}, {"date", false, false},       {"", false, false},
        {"hostname", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signs_header(kS3, c.name), c.s3) << c.name;
        EXPECT_EQ(signs_header(kOss, c.name), c.oss) << c.name;
    }
}

TEST(SigV4CanonicalQuery, SortedThenEncoded) {
    for (const Scheme* scheme : {&kS3, &kOss}) {
        EXPECT_EQ(canonical_query(*scheme, {}), "");
        EXPECT_EQ(canonical_query(*scheme, {{"prefix", "J"}, {"max-keys", "2"}}), "max-keys=2&prefix=J");
        EXPECT_EQ(canonical_query(*scheme, {{"b", "1"}, {"a", "2"}, {"B", "3"}, {"A", "4"}}), "A=4&B=3&a=2&b=1");
        EXPECT_EQ(canonical_query(*scheme, {{"k", "a b/c~d"}}), "k=a%20b%2Fc~d");
        EXPECT_EQ(canonical_query(*scheme, {{"n m", "x+y=z&"}}), "n%20m=x%2By%3Dz%26");
        EXPECT_EQ(canonical_query(*scheme, {{"k", "\xc3\xa9"}}), "k=%C3%A9");
        // By the encoded name: "%2F" sorts before "-", "/" after it.
        EXPECT_EQ(canonical_query(*scheme, {{"a-", "1"}, {"a/", "2"}}), "a%2F=2&a-=1");
    }
    // An empty value: "name=" for S3, the bare name for OSS.
    EXPECT_EQ(canonical_query(kS3, {{"lifecycle", ""}}), "lifecycle=");
    EXPECT_EQ(canonical_query(kOss, {{"uploads", ""}}), "uploads");
    EXPECT_EQ(canonical_query(kOss, {{"uploadId", "x"}, {"partNumber", "1"}}), "partNumber=1&uploadId=x");
}

TEST(SigV4CanonicalUri, BucketByAddressingOrAlways) {
    EXPECT_EQ(canonical_uri(kS3, true, "b", "a b/c.txt"), "/a%20b/c.txt");
    EXPECT_EQ(canonical_uri(kS3, false, "b", "a b/c.txt"), "/b/a%20b/c.txt");
    EXPECT_EQ(canonical_uri(kOss, true, "photos", "a b/c.txt"), "/photos/a%20b/c.txt");
    EXPECT_EQ(canonical_uri(kOss, false, "photos", ""), "/photos/");
    EXPECT_EQ(canonical_uri(kS3, true, "b", "//x?y#z~"), "///x%3Fy%23z~");
    EXPECT_EQ(canonical_uri(kS3, false, "bkt", ""), "/bkt/");
    EXPECT_EQ(canonical_uri(kS3, true, "bkt", ""), "/");
}

TEST(SigV4Request, OssShapeHasAnEmptyHeaderListAndNoSignedHeadersField) {
    // A GET of "a b/c.txt" in "photos": eight lines, two of them empty after the headers.
    const std::string uri = canonical_uri(kOss, true, "photos", "a b/c.txt");
    const HeaderSigning request{"GET",
                                uri,
                                {},
                                {{"x-oss-date", "20240101T000000Z"}, {"x-oss-content-sha256", "UNSIGNED-PAYLOAD"}},
                                kUnsignedPayload,
                                "20240101T000000Z",
                                {"20240101", "cn-hangzhou", kOssService},
                                {"ak", "sk"}};
    const Steps steps = signing_steps(kOss, request);
    EXPECT_EQ(steps.canonical_request,
              "GET\n/photos/a%20b/c.txt\n\nx-oss-content-sha256:UNSIGNED-PAYLOAD\nx-oss-date:20240101T000000Z\n\n\n"
              "UNSIGNED-PAYLOAD");
    EXPECT_EQ(steps.string_to_sign.substr(0, steps.string_to_sign.rfind('\n')),
              "OSS4-HMAC-SHA256\n20240101T000000Z\n20240101/cn-hangzhou/oss/aliyun_v4_request");
    EXPECT_EQ(authorization(kOss, request),
              "OSS4-HMAC-SHA256 Credential=ak/20240101/cn-hangzhou/oss/aliyun_v4_request,Signature=" + steps.signature);
    EXPECT_EQ(credential_scope(kS3, kExampleScope), "20130524/us-east-1/s3/aws4_request");
}

TEST(SigV4SigningKey, CacheTellsSchemesApart) {
    // Same secret and scope, two schemes: each call must give its own scheme's key, whichever
    // was derived last.
    const Scope scope{"20240101", "cn-hangzhou", "oss"};
    const Sha256Digest oss_first = signing_key(kOss, "sk", scope);
    const Sha256Digest s3 = signing_key(kS3, "sk", scope);
    const Sha256Digest oss_again = signing_key(kOss, "sk", scope);
    EXPECT_NE(oss_first, s3);
    EXPECT_EQ(oss_first, oss_again);
    EXPECT_NE(signing_key(kOss, "sk", {"20240102", "cn-hangzhou", "oss"}), oss_first);
    EXPECT_NE(signing_key(kOss, "sk2", scope), oss_first);
}

}  // namespace
}  // namespace corvault::core::sigv4
