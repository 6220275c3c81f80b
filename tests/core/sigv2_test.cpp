// Signature Version 2. The signatures and the string to sign are the ones AWS prints in the
// examples of "Signing and Authenticating REST Requests" (bucket johnsmith).
#include "core/sigv2.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvault::core::sigv2 {
namespace {

constexpr const char* kAccessKey = "AKIAIOSFODNN7EXAMPLE";
constexpr const char* kSecretKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

Signing simple(std::string_view method, std::string_view content_type, std::string_view date,
               std::string resource) {
    return Signing{method, "", content_type, date, "", std::move(resource), kAccessKey, kSecretKey};
}

TEST(SigV2, AwsExampleSignatures) {
    struct Case {
        const char* name;
        Signing request;
        const char* signature;
    };
    const Case cases[] = {
        {"GET object",
         simple("GET", "", "Tue, 27 Mar 2007 19:36:42 +0000", canonical_resource("/johnsmith/photos/puppy.jpg", {})),
         "bWq2s1WEIj+Ydj0vQ697zp+IXMU="},
        {"PUT object",
         simple("PUT", "image/jpeg", "Tue, 27 Mar 2007 21:15:45 +0000",
                canonical_resource("/johnsmith/photos/puppy.jpg", {})),
         "MyyxeRY7whkBe+bq8fHCL/2kKUg="},
        // prefix=photos&max-keys=50&marker=puppy is sent but is not part of the resource.
        {"list", simple("GET", "", "Tue, 27 Mar 2007 19:42:41 +0000", canonical_resource("/johnsmith/", {})),
         "htDYFYduRNen8P9ZfE/s9SuKy0U="},
        {"acl", simple("GET", "", "Tue, 27 Mar 2007 19:44:46 +0000", canonical_resource("/johnsmith/", {{"acl", ""}})),
         "c2WLPFtWHVgbEmeEG93a4cG37dM="},
        {"list buckets", simple("GET", "", "Wed, 28 Mar 2007 01:29:59 +0000", canonical_resource("/", {})),
         "qGdzdERIC03wnaRNKh6OqZehG9s="},
        // The resource is signed as the request sends it, lower-case escapes included.
        {"unicode key",
         simple("GET", "", "Wed, 28 Mar 2007 01:49:49 +0000",
                canonical_resource("/dictionary/fran%C3%A7ais/pr%c3%a9f%c3%a8re", {})),
         "DNEZGsoieTZ92F3bUfSPQcbGmlM="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authorization(c.request), std::string("AWS AKIAIOSFODNN7EXAMPLE:") + c.signature) << c.name;
    }
    EXPECT_EQ(string_to_sign(cases[1].request),
              "PUT\n\nimage/jpeg\nTue, 27 Mar 2007 21:15:45 +0000\n/johnsmith/photos/puppy.jpg");
    EXPECT_EQ(string_to_sign(cases[3].request), "GET\n\n\nTue, 27 Mar 2007 19:44:46 +0000\n/johnsmith/?acl");
}

TEST(SigV2, AwsUploadExample) {
    Signing upload{"PUT",
                   "4gJE4saaMU4BqNR0kLY+lw==",
                   "application/x-download",
                   "Tue, 27 Mar 2007 21:06:08 +0000",
                   canonical_amz_headers({{"x-amz-acl", "public-read"},
                                          {"x-amz-meta-reviewedby", "joe@johnsmith.net,jane@johnsmith.net"},
                                          {"x-amz-meta-filechecksum", "0x02661779"},
                                          {"x-amz-meta-checksumalgorithm", "crc32"}}),
                   canonical_resource("/static.johnsmith.net/db-backup.dat.gz", {}),
                   kAccessKey,
                   kSecretKey};
    EXPECT_EQ(string_to_sign(upload),
              "PUT\n"
              "4gJE4saaMU4BqNR0kLY+lw==\n"
              "application/x-download\n"
              "Tue, 27 Mar 2007 21:06:08 +0000\n"
              "x-amz-acl:public-read\n"
              "x-amz-meta-checksumalgorithm:crc32\n"
              "x-amz-meta-filechecksum:0x02661779\n"
              "x-amz-meta-reviewedby:joe@johnsmith.net,jane@johnsmith.net\n"
              "/static.johnsmith.net/db-backup.dat.gz");
    EXPECT_EQ(authorization(upload), "AWS AKIAIOSFODNN7EXAMPLE:ilyl83RwaSoYIEdixDQcA4OnAnc=");
}

TEST(SigV2, SubResources) {
    for (const char* name : {"acl", "uploads", "uploadId", "partNumber", "versionId", "response-content-type",
                             "lifecycle", "tagging", "versioning", "website"}) {
        EXPECT_TRUE(is_sub_resource(name)) << name;
    }
    for (const char* name : {"prefix", "max-keys", "list-type", "marker", "continuation-token", "delimiter",
                             "uploadid", "ACL", ""}) {
        EXPECT_FALSE(is_sub_resource(name)) << name;
    }
}

TEST(SigV2, CanonicalResource) {
    EXPECT_EQ(canonical_resource("/b/k", {}), "/b/k");
    EXPECT_EQ(canonical_resource("/b/k", {{"versionId", "v1"}, {"acl", ""}}), "/b/k?acl&versionId=v1");
    EXPECT_EQ(canonical_resource("/b/k", {{"uploads", ""}}), "/b/k?uploads");
    EXPECT_EQ(canonical_resource("/b/k", {{"uploadId", "x/y"}, {"partNumber", "2"}}),
              "/b/k?partNumber=2&uploadId=x/y");
    // Code point order: "uploadId" before "uploads" ('I' < 's'); values stay unencoded.
    EXPECT_EQ(canonical_resource("/b/", {{"uploads", ""}, {"uploadId", "a b"}}), "/b/?uploadId=a b&uploads");
    EXPECT_EQ(canonical_resource("/b/k", {{"response-content-type", "text/plain; charset=utf-8"}}),
              "/b/k?response-content-type=text/plain; charset=utf-8");
}

TEST(SigV2, CanonicalAmzHeaders) {
    EXPECT_EQ(canonical_amz_headers({}), "");
    EXPECT_EQ(canonical_amz_headers({{"x-amz-meta-a-b", "2"}, {"x-amz-meta-a", "1"}}),
              "x-amz-meta-a:1\nx-amz-meta-a-b:2\n");
    EXPECT_EQ(canonical_amz_headers({{"x-amz-date", "  Tue, 27 Mar 2007 21:20:26 +0000\t"}}),
              "x-amz-date:Tue, 27 Mar 2007 21:20:26 +0000\n");
}

}  // namespace
}  // namespace corvault::core::sigv2
