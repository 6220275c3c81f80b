"""DravikClient's signers and URLs: AWS's published examples, botocore as a reference signer on
random requests, and the rules the client adds around them."""

import calendar
import random
import re
import time

import pytest

import reference
import vectors
from corvault.dravik import DravikClient

AK, SK = "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
MAY_24_2013 = 1369353600


def client(bucket="examplebucket", **kwargs):
    kwargs.setdefault("http_client", object())
    return DravikClient(AK, SK, bucket, **kwargs)


def signature_of(authorization):
    return authorization.rsplit("Signature=", 1)[1]


def signed_headers_of(authorization):
    return re.search(r"SignedHeaders=([^,]*)", authorization).group(1)


def vector_client(case, **kwargs):
    kwargs.setdefault("http_client", object())
    return DravikClient(case.input["access_key"], case.input["secret_key"], case.input["bucket"], **kwargs)


def epoch_of(amz_date):
    return calendar.timegm(time.strptime(amz_date, "%Y%m%dT%H%M%SZ"))


class TestPublishedExamples:
    """AWS's S3 documentation examples, from the folders of tests/vectors that the C++ suite reads
    too. The two header-form examples that also sign Range and Date (which this client never
    signs) are reproduced by the C++ suite only."""

    @pytest.mark.parametrize("case", vectors.params(
        "sigv4-s3", lambda c: c.input.get("form") != "query" and "signed_headers" not in c.input))
    def test_v4_header_form(self, case):
        i = case.input
        c = vector_client(case, region=i["region"], addressing_style="virtual" if i["virtual_host"] else "path")
        headers = case.headers()
        assert c._sign_request(i["method"], i["key"], headers, case.query(), payload_hash=i["payload_hash"]) == \
            case.text("authorization.txt")
        assert headers == case.headers()   # read, never changed

    @pytest.mark.parametrize("case", vectors.params("sigv4-s3", lambda c: c.input.get("form") == "query"))
    def test_v4_query_form(self, case, frozen_time):
        i = case.input
        frozen_time(epoch_of(i["time"]))
        c = vector_client(case, region=i["region"], addressing_style="virtual" if i["virtual_host"] else "path")
        assert c._presign_url(i["method"], i["key"], int(i["expires"]), case.query()) == case.text("url.txt")
        if i["method"] == "GET" and not case.query():
            assert c.get_shared_url(i["key"], int(i["expires"])) == case.text("url.txt")

    @pytest.mark.parametrize("style", ["path", "virtual"])  # the resource names the bucket either way
    @pytest.mark.parametrize("case", vectors.params("sigv2-s3", lambda c: "resource_path" not in c.input))
    def test_v2(self, case, style):
        i = case.input
        c = vector_client(case, signature_version="dravik", addressing_style=style)
        service_level = i.get("service_level", False)
        assert c._sign_request_v2(i["method"], i["key"], case.headers(), case.query(),
                                  service_level=service_level) == case.text("authorization.txt")

    def test_v2_bucket_argument_replaces_the_clients(self):
        case = next(c for c in vectors.cases("sigv2-s3") if c.name == "upload-with-metadata")
        i = case.input
        c = client("johnsmith", signature_version="dravik")
        assert c._sign_request_v2(i["method"], i["key"], case.headers(), None, bucket=i["bucket"]) == \
            case.text("authorization.txt")


KEY_ALPHABET = "abcXYZ019 ~/-._+%?#&=!'()*,;:@$é中ü\u00a0"
VALUE_ALPHABET = "abc XYZ 019 -._~/:=,;é\t"


def random_text(rng, alphabet, low=0, high=12):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(low, high)))


def random_signed_headers(rng):
    headers = {}
    for _ in range(rng.randint(0, 5)):
        name = "x-amz-meta-" + random_text(rng, "ab-", 1, 4)
        headers[name] = random_text(rng, VALUE_ALPHABET, 0, 16)
    if rng.random() < 0.5:
        headers["content-type"] = random_text(rng, "abc/+ ;=", 1, 12)
    if rng.random() < 0.3:
        headers["content-md5"] = random_text(rng, "abcXYZ019+/=", 24, 24)
    return headers


@pytest.mark.parametrize("seed", range(40))
def test_v4_header_signing_agrees_with_botocore(seed):
    rng = random.Random(seed)
    style = rng.choice(["path", "virtual"])
    c = client(rng.choice(["examplebucket", "b.with.dots", "b-1"]), region=rng.choice(["us-east-1", "eu-west-3"]),
               addressing_style=style)
    key = random_text(rng, KEY_ALPHABET, 0, 20)
    host = (c.bucket + ".s3.amazonaws.com") if style == "virtual" else "s3.amazonaws.com"
    payload = rng.choice(["UNSIGNED-PAYLOAD", EMPTY_SHA256])
    date_name = rng.choice(["x-amz-date", "X-Amz-Date", "X-AMZ-DATE"])  # the one signed, not the clock
    headers = {"Host": host, date_name: "20240229T235959Z", "x-amz-content-sha256": payload}
    headers.update(random_signed_headers(rng))
    query = {random_text(rng, "abcdefgh-_.", 1, 8): random_text(rng, VALUE_ALPHABET + "&", 0, 10)
             for _ in range(rng.randint(0, 4))}
    method = rng.choice(["GET", "PUT", "POST", "DELETE", "HEAD"])
    ours = c._sign_request(method, key, headers, query, payload_hash=payload)

    path = "/" + reference.quote_path(key) if style == "virtual" else \
        f"/{c.bucket}/" + reference.quote_path(key)
    theirs = reference.sigv4_authorization(AK, SK, c.region, method, "https://" + host + path, headers, query,
                                           "20240229T235959Z")
    assert ours == theirs


@pytest.mark.parametrize("seed", range(20))
def test_v4_presigned_urls_agree_with_botocore(seed, frozen_time, monkeypatch):
    rng = random.Random(1000 + seed)
    now = frozen_time(MAY_24_2013 + rng.randint(0, 10 ** 8))
    style = rng.choice(["path", "virtual"])
    c = client(endpoint=rng.choice(["https://s3.example.com", "http://127.0.0.1:9000"]), addressing_style=style)
    key = random_text(rng, KEY_ALPHABET, 1, 20)
    expires = rng.randint(1, 604800)
    extra = {name: random_text(rng, VALUE_ALPHABET, 0, 10)
             for name in rng.sample(["response-content-type", "response-content-disposition", "versionId"],
                                    rng.randint(0, 2))}
    ours = c._presign_url("GET", key, expires, extra)
    url, _, query = ours.partition("?")
    assert url == c.get_path_url(key)
    theirs = reference.sigv4_presigned_query(AK, SK, c.region, url, expires, extra, reference.utc(now),
                                             monkeypatch)
    assert dict(reference.parse_qsl(query, keep_blank_values=True)) == theirs
    assert query.endswith("&X-Amz-Signature=" + theirs["X-Amz-Signature"])


V2_SUB_RESOURCES = ["acl", "uploads", "uploadId", "partNumber", "versionId", "tagging", "delete",
                    "response-content-type", "versioning"]


@pytest.mark.parametrize("seed", range(30))
def test_v2_signing_agrees_with_botocore(seed):
    rng = random.Random(2000 + seed)
    c = client("johnsmith", signature_version="dravik", addressing_style=rng.choice(["path", "virtual"]))
    key = random_text(rng, KEY_ALPHABET, 0, 16)
    headers = {rng.choice(["Date", "date", "DATE"]): "Tue, 27 Mar 2007 19:36:42 +0000"}
    if rng.random() < 0.5:
        headers[rng.choice(["Content-Type", "content-type"])] = random_text(rng, "abc/+;=", 1, 10)
    if rng.random() < 0.5:
        headers[rng.choice(["Content-MD5", "content-md5", "Content-Md5"])] = random_text(rng, "abcXYZ019+/=", 24, 24)
    for name, value in random_signed_headers(rng).items():
        if name.startswith("x-amz-"):
            headers[rng.choice([name, name.upper()])] = value.strip()
    query = {name: rng.choice(["", random_text(rng, "abc019-./ ", 1, 8)])
             for name in rng.sample(V2_SUB_RESOURCES + ["prefix", "max-keys", "list-type"], rng.randint(0, 4))}
    method = rng.choice(["GET", "PUT", "DELETE"])
    ours = c._sign_request_v2(method, key, headers, query)

    path = "/johnsmith/" + reference.quote_path(key)
    query_text = "&".join(name if value == "" else f"{name}={reference.quote(value)}" for name, value in query.items())
    theirs = reference.sigv2_authorization(AK, SK, method, "https://s3.amazonaws.com" + path + "?" + query_text,
                                           headers, path)
    assert ours == theirs


def test_v2_signs_the_usual_spelling_then_the_first_other_non_empty_one():
    headers = {"content-md5": "m", "Content-MD5": "n", "CONTENT-TYPE": "a", "content-type": "b", "Date": "", "date": "D"}
    read = {"Content-MD5": "n", "Content-Type": "a", "Date": "D"}
    assert client("johnsmith", signature_version="dravik")._sign_request_v2("PUT", "k", headers) == \
        reference.sigv2_authorization(AK, SK, "PUT", "https://s3.amazonaws.com/johnsmith/k", read, "/johnsmith/k")


FIXED = {"x-amz-date": "20130524T000000Z", "x-amz-content-sha256": "UNSIGNED-PAYLOAD"}


def botocore_for(c, method, url, headers, query=None):
    return reference.sigv4_authorization(AK, SK, c.region, method, url, headers, query or {}, "20130524T000000Z")


class TestV4Rules:
    @pytest.mark.parametrize("style, key, kwargs, path", [
        ("path", "k", {"service_level": True}, "/"),        # the service root, whatever key and bucket
        ("virtual", "k", {"service_level": 1, "bucket": "zz"}, "/"),
        ("virtual", "", {}, "/"),
        ("path", "", {}, "/examplebucket/"),
        ("path", "a b/~c/é", {}, "/examplebucket/a%20b/~c/%C3%A9"),
        ("path", "k", {"bucket": "other"}, "/other/k"),      # the bucket argument, in path style only
        ("virtual", "k", {"bucket": "other"}, "/k"),
    ])
    def test_canonical_path_by_addressing(self, style, key, kwargs, path):
        c = client(addressing_style=style)
        headers = {"Host": "h", **FIXED}
        assert c._sign_request("GET", key, dict(headers), **kwargs) == botocore_for(c, "GET", "https://h" + path, headers)

    def test_host_fallback_and_host_in_any_case(self):
        c = client(endpoint="http://127.0.0.1:9000")
        fallback = c._sign_request("GET", "k", dict(FIXED))
        assert fallback == c._sign_request("GET", "k", {**FIXED, "hOsT": " 127.0.0.1:9000 "})
        assert signed_headers_of(fallback) == "host;x-amz-content-sha256;x-amz-date"
        assert fallback == botocore_for(c, "GET", "http://127.0.0.1:9000/examplebucket/k",
                                        {**FIXED, "Host": "127.0.0.1:9000"})

    def test_query_encoding(self):
        c = client()
        headers = {"Host": "h", **FIXED}
        query = {"uploads": "", "prefix": "a/b c", "Z": "~", "é": "中"}
        assert c._sign_request("GET", "", dict(headers), query) == \
            botocore_for(c, "GET", "https://h/examplebucket/", headers, query)

    @pytest.mark.parametrize("headers, day", [
        ({"X-Amz-Date": "20200101T000000Z", "x-amz-date": "20100101T101010Z"}, "20100101"),  # that spelling first
        ({"X-AMZ-DATE": "20100101T101010Z", "X-Amz-Date": "20200101T000000Z"}, "20100101"),  # then the first other
        ({"x-amz-date": "", "X-Amz-Date": "20100101T101010Z"}, "20100101"),  # an empty one gives way
        ({"X-Amz-Date": "20100101"}, "20130527"),  # signed unchanged, today's scope
        ({"x-amz-date": ""}, "20130527"),
    ])
    def test_request_time_comes_from_x_amz_date_in_any_letter_case(self, frozen_time, headers, day):
        frozen_time(MAY_24_2013 + 86400 * 3 + 5)  # 2013-05-27 00:00:05
        assert f"/{day}/us-east-1/s3/aws4_request" in client()._sign_request("GET", "k", headers)

    def test_only_the_signed_kinds_of_header_take_part(self):
        c = client()
        auth = c._sign_request("GET", "k", {"Host": "h", "Content-Length": "5", "Range": "bytes=0-1",
                                            "Authorization": "x", "User-Agent": "u", "Content-Type": "t",
                                            "CONTENT-MD5": "m", "X-Amz-Meta-A": "1", "x-amzfoo": "n"})
        assert signed_headers_of(auth) == "content-md5;content-type;host;x-amz-meta-a"

    def test_names_differing_in_case_are_both_signed(self):
        auth = client()._sign_request("PUT", "k", {"Host": "h", "Content-Type": "a", "content-type": "b"})
        assert signed_headers_of(auth) == "content-type;content-type;host"

    def test_prefix_names_and_inner_blanks_are_signed_as_the_service_reads_them(self):
        # botocore signs by header name with folded blanks, as the service does
        headers = {"Host": "h", **FIXED, "x-amz-meta-a": "  one  ", "x-amz-meta-a-b": "two   words\there"}
        c = client()
        ours = c._sign_request("PUT", "k", headers)
        assert signed_headers_of(ours) == "host;x-amz-content-sha256;x-amz-date;x-amz-meta-a;x-amz-meta-a-b"
        assert ours == botocore_for(c, "PUT", "https://h/examplebucket/k", headers)


class TestSignerArguments:
    def test_declared_types(self):
        c = client()
        with pytest.raises(TypeError, match=r"Argument 'headers' has incorrect type \(expected dict, got list\)"):
            c._sign_request("GET", "k", [])
        with pytest.raises(TypeError, match=r"Argument 'query_params' .*expected dict, got str"):
            c._sign_request_v2("GET", "k", {}, "a=b")
        with pytest.raises(TypeError, match=r"Argument 'payload_hash' .*expected str, got NoneType"):
            c._sign_request("GET", "k", {}, None, None)
        with pytest.raises(TypeError, match=r"Argument 'expires' has incorrect type \(expected int, got str\)"):
            c._presign_url("GET", "k", "60")
        with pytest.raises(TypeError, match=r"Argument 'expire_time' .*expected int, got complex"):
            c.get_shared_url("k", 1j)

    def test_unusable_headers_and_queries(self):
        c = client()
        with pytest.raises(AttributeError, match="'int' object has no attribute 'lower'"):
            c._sign_request("GET", "k", {1: "x"})
        with pytest.raises(AttributeError, match="'int' object has no attribute 'strip'"):
            c._sign_request("GET", "k", {"x-amz-meta-n": 5})
        with pytest.raises(TypeError, match="^header 'X-Amz-Date' must be str, not int$"):
            c._sign_request("GET", "k", {"X-Amz-Date": 5})
        assert c._sign_request("GET", "k", {"Range": 5, "x-amz-date": "20130524T000000Z"})  # not signed
        # httpx would send the bytes, while their text form is their repr
        for given, named in [("content-type", "Content-Type"), ("Content-MD5", "Content-MD5"), ("date", "Date")]:
            with pytest.raises(TypeError, match=f"^header '{named}' must be str, not bytes$"):
                c._sign_request_v2("GET", "k", {given: b"x"})
        with pytest.raises(TypeError, match="quote_from_bytes"):
            c._sign_request("GET", "k", {}, {"n": 5})
        with pytest.raises(TypeError, match="'<' not supported"):
            c._sign_request("GET", "k", {}, {"a": "1", b"b": "2"})
        with pytest.raises(UnicodeEncodeError):
            c._sign_request("GET", "\ud800", {})
        # bytes are quoted as they are, like text
        headers = {"x-amz-date": "20130524T000000Z"}
        assert c._sign_request("GET", "k", headers, {b"a": b"x y"}) == \
            c._sign_request("GET", "k", headers, {"a": "x y"})

    @pytest.mark.parametrize("given, written", [(60, "60"), (10.9, "10"), (-3.5, "-3"), (True, "1"), (0, "0"),
                                                (10 ** 20, "100000000000000000000")])
    def test_lifetime_is_an_integer(self, given, written):
        url = client()._presign_url("GET", "k", given)
        assert f"&X-Amz-Expires={written}&" in url


class TestObjectUrls:
    @pytest.mark.parametrize("kwargs, key, url", [
        ({"endpoint": "http://127.0.0.1:9000", "bucket": "b"}, "a b/c.txt", "http://127.0.0.1:9000/b/a%20b/c.txt"),
        ({"endpoint": "http://127.0.0.1:9000", "bucket": "b", "addressing_style": "virtual"}, "x",
         "http://b.127.0.0.1:9000/x"),
        ({"bucket": "b", "addressing_style": "Virtual"}, "é/中", "https://b.s3.amazonaws.com/%C3%A9/%E4%B8%AD"),
        ({"bucket": "b", "domain_url": "https://cdn.example.com/base/"}, "k~1", "https://cdn.example.com/base/k~1"),
        ({"bucket": "b", "domain_url": "https://cdn.example.com", "addressing_style": "virtual"}, "k",
         "https://cdn.example.com/k"),
        ({"bucket": "b", "domain_url": "", "endpoint": "http://h:1"}, "k", "http://h:1/k"),
        ({"bucket": "b", "endpoint": "http://h:1"}, "", "http://h:1/b/"),
        ({"bucket": "b", "endpoint": "http://h:1", "addressing_style": "virtual"}, "", "http://b.h:1/"),
        ({"bucket": "b", "endpoint": "http://h:1"}, "//x?y#z", "http://h:1/b///x%3Fy%23z"),
    ])
    def test_public_urls(self, kwargs, key, url):
        bucket = kwargs.pop("bucket")
        c = client(bucket, **kwargs)
        assert c.get_path_url(key) == url
        assert c.get_shared_url(key).startswith(url + "?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=")

    def test_presigned_url_parameters(self, frozen_time):
        frozen_time(MAY_24_2013)
        c = client(endpoint="http://127.0.0.1:9000")
        default = c.get_shared_url("k")
        assert re.fullmatch(
            r"http://127\.0\.0\.1:9000/examplebucket/k\?X-Amz-Algorithm=AWS4-HMAC-SHA256"
            r"&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
            r"&X-Amz-Date=20130524T000000Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host"
            r"&X-Amz-Signature=[0-9a-f]{64}", default)
        assert c._presign_url("GET", "k", 3600, {}) == default == c._presign_url("GET", "k")
        replaced = c._presign_url("GET", "k", 3600, {"X-Amz-Expires": "60"})
        assert replaced == c._presign_url("GET", "k", 60)
        with_override = c._presign_url("GET", "k", 3600, {"response-content-type": "text/plain"})
        assert "&X-Amz-SignedHeaders=host&response-content-type=text%2Fplain&X-Amz-Signature=" in with_override
        assert c._presign_url("put", "k") != c._presign_url("PUT", "k")  # the method is signed as passed

    def test_subclass_replacing_the_presigner_is_honoured(self):
        class Custom(DravikClient):
            def _presign_url(self, method, key, expires=3600, query_params=None):
                return f"{method} {key} {expires}"

        assert Custom("a", "s", "b", http_client=object()).get_shared_url("k", 5) == "GET k 5"
