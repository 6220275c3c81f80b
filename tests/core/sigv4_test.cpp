// Signature Version 4. The signatures, canonical requests and strings to sign are the ones AWS
// prints in the S3 examples "Signature Calculations for the Authorization Header: Transferring
// Payload in a Single Chunk" and "Authenticating Requests: Using Query Parameters".
#include "core/sigv4.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvault::core::sigv4 {
namespace {

constexpr Credentials kExampleCredentials{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
constexpr Scope kExampleScope{"20130524", "us-east-1", "s3"};
constexpr const char* kExampleHost = "examplebucket.s3.amazonaws.com";
constexpr const char* kExampleTime = "20130524T000000Z";
constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

HeaderSigning example_get(std::string_view method, std::string_view uri, std::vector<QueryParam> query) {
    return HeaderSigning{method,
                         uri,
                         std::move(query),
                         {{"host", kExampleHost}, {"x-amz-content-sha256", kEmptyHash}, {"x-amz-date", kExampleTime}},
                         kEmptyHash,
                         kExampleTime,
                         kExampleScope,
                         kExampleCredentials};
}

std::string signature_of(const std::string& authorization) {
    return authorization.substr(authorization.rfind("Signature=") + 10);
}

TEST(SigV4HeaderForm, GetObjectIntermediateTexts) {
    const CanonicalHeaders headers = canonical_headers({{"x-amz-date", kExampleTime},
                                                        {"range", "bytes=0-9"},
                                                        {"x-amz-content-sha256", kEmptyHash},
                                                        {"host", kExampleHost}});
    const std::string request = canonical_request("GET", "/test.txt", canonical_query({}), headers, kEmptyHash);
    EXPECT_EQ(request,
              "GET\n"
              "/test.txt\n"
              "\n"
              "host:examplebucket.s3.amazonaws.com\n"
              "range:bytes=0-9\n"
              "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
              "x-amz-date:20130524T000000Z\n"
              "\n"
              "host;range;x-amz-content-sha256;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string to_sign = string_to_sign(kExampleTime, kExampleScope, request);
    EXPECT_EQ(to_sign,
              "AWS4-HMAC-SHA256\n"
              "20130524T000000Z\n"
              "20130524/us-east-1/s3/aws4_request\n"
              "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
    EXPECT_EQ(signature(signing_key(kExampleCredentials.secret_key, kExampleScope), to_sign),
              "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(kExampleScope.str(), "20130524/us-east-1/s3/aws4_request");
}

TEST(SigV4HeaderForm, AwsExampleSignatures) {
    HeaderSigning get_object = example_get("GET", "/test.txt", {});
    get_object.headers.emplace_back("range", "bytes=0-9");
    EXPECT_EQ(authorization(get_object),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");

    const char* put_hash = "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
    HeaderSigning put_object{"PUT",
                             "/test%24file.text",
                             {},
                             {{"date", "Fri, 24 May 2013 00:00:00 GMT"},
                              {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
                              {"host", kExampleHost},
                              {"x-amz-date", kExampleTime},
                              {"x-amz-content-sha256", put_hash}},
                             put_hash,
                             kExampleTime,
                             kExampleScope,
                             kExampleCredentials};
    const std::string put_auth = authorization(put_object);
    EXPECT_NE(put_auth.find("SignedHeaders=date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class, "),
              std::string::npos)
        << put_auth;
    EXPECT_EQ(signature_of(put_auth), "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");

    EXPECT_EQ(signature_of(authorization(example_get("GET", "/", {{"lifecycle", ""}}))),
              "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543");
    EXPECT_EQ(signature_of(authorization(example_get("GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}))),
              "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
}

TEST(SigV4QueryForm, AwsPresignedGet) {
    const std::string base = "https://examplebucket.s3.amazonaws.com/test.txt";
    const std::string aws_query =
        "X-Amz-Algorithm=AWS4-HMAC-SHA256"
        "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
        "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host";
    const std::string aws_signature = "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404";
    QuerySigning request{"GET", base, kExampleHost, "/test.txt", "86400", {}, kExampleTime, kExampleScope,
                         kExampleCredentials};
    const std::string plain = presigned_url(request);
    EXPECT_EQ(plain, base + "?" + aws_query + "&X-Amz-Signature=" + aws_signature);

    // A parameter named like one of the five replaces its value in place.
    request.extra = {{"X-Amz-Expires", "3600"}};
    const std::string shorter = presigned_url(request);
    const std::string shorter_query =
        "X-Amz-Algorithm=AWS4-HMAC-SHA256"
        "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
        "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host&X-Amz-Signature=";
    EXPECT_EQ(shorter.substr(0, base.size() + 1 + shorter_query.size()), base + "?" + shorter_query);
    EXPECT_EQ(shorter.find("86400"), std::string::npos);
    EXPECT_NE(shorter.substr(shorter.size() - 64), aws_signature);

    // A lower-case name sorts after every "X-Amz-" one and takes part in the signature.
    request.extra = {{"response-content-type", "text/plain"}};
    const std::string with_type = presigned_url(request);
    const std::string typed_prefix = base + "?" + aws_query + "&response-content-type=text%2Fplain&X-Amz-Signature=";
    EXPECT_EQ(with_type.substr(0, typed_prefix.size()), typed_prefix);
    EXPECT_EQ(with_type.size(), typed_prefix.size() + 64);
    EXPECT_NE(with_type.substr(typed_prefix.size()), aws_signature);
}

TEST(SigV4CanonicalHeaders, SortedByNameNotByLine) {
    const CanonicalHeaders h = canonical_headers(
        {{"x-amz-meta-a-b", "2"}, {"x-amz-meta-a", "1"}, {"content-type", "b"}, {"content-type", "a"}});
    EXPECT_EQ(h.signed_headers, "content-type;content-type;x-amz-meta-a;x-amz-meta-a-b");
    EXPECT_EQ(h.lines, "content-type:a\ncontent-type:b\nx-amz-meta-a:1\nx-amz-meta-a-b:2\n");
    const CanonicalHeaders none = canonical_headers({});
    EXPECT_EQ(none.lines, "");
    EXPECT_EQ(none.signed_headers, "");
}

TEST(SigV4CanonicalHeaders, ValueTrimmedAndFolded) {
    const std::pair<const char*, const char*> cases[] = {
        {"  a   b  ", "a b"},
        {"\ta\t\tb\r\n", "a b"},
        {"a \xc2\xa0 \xe3\x80\x80" "b", "a b"},       // U+00A0, U+3000 inside
        {"\xe3\x80\x80x\xc2\xa0", "x"},                  // and at the ends
        {"caf\xc3\xa9  na\xc3\xafve", "caf\xc3\xa9 na\xc3\xafve"},
        {"a\xe2\x80\x8b" "b", "a\xe2\x80\x8b" "b"},      // U+200B is not white space
        {"bytes=0-9", "bytes=0-9"},
        {"   ", ""},
        {"\xc2\xa0\t\xe3\x80\x80", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(canonical_header_value(input), expected) << '"' << input << '"';
    }
    EXPECT_EQ(canonical_headers({{"x-amz-meta-k", "  one \t two "}}).lines, "x-amz-meta-k:one two\n");
}

TEST(SigV4CanonicalHeaders, WhichHeadersAreSigned) {
    for (const char* name : {"host", "content-type", "content-md5", "x-amz-date", "x-amz-meta-a", "x-amz-"}) {
        EXPECT_TRUE(is_signed_header(name)) << name;
    }
    for (const char* name : {"range", "content-length", "authorization", "user-agent", "x-amz", "x-amzdate",
                             "date", "", "hostname"}) {
        EXPECT_FALSE(is_signed_header(name)) << name;
    }
}

TEST(SigV4CanonicalQuery, SortedThenEncoded) {
    EXPECT_EQ(canonical_query({}), "");
    EXPECT_EQ(canonical_query({{"prefix", "J"}, {"max-keys", "2"}}), "max-keys=2&prefix=J");
    EXPECT_EQ(canonical_query({{"lifecycle", ""}}), "lifecycle=");
    EXPECT_EQ(canonical_query({{"b", "1"}, {"a", "2"}, {"B", "3"}, {"A", "4"}}), "A=4&B=3&a=2&b=1");
    EXPECT_EQ(canonical_query({{"k", "a b/c~d"}}), "k=a%20b%2Fc~d");
    EXPECT_EQ(canonical_query({{"n m", "x+y=z&"}}), "n%20m=x%2By%3Dz%26");
    EXPECT_EQ(canonical_query({{"k", "\xc3\xa9"}}), "k=%C3%A9");
}

}  // namespace
}  // namespace corvault::core::sigv4
