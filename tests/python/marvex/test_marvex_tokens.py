"""Tokens, links and pre-signed URLs through the client's methods, against the vector folders
(the service's published examples and values computed once with the vendor's SDK) and AWS's
published pre-signed example."""

import json

import pytest

import corvault.marvex as marvex
import vectors
from corvault.marvex import MarvexKodoClient


def client_for(case, recorder, **kwargs):
    return MarvexKodoClient(case.input["access_key"], case.input["secret_key"], case.input.get("bucket", "b"),
                            http_client=recorder.client, **kwargs)


@pytest.mark.parametrize("case", vectors.params("kodo-management"))
def test_management_token(case, recorder):
    body = case.input["body"].encode() if "body" in case.input else None
    assert client_for(case, recorder)._management_token(case.input["path"], body) == case.text("authorization.txt")


@pytest.mark.parametrize("case", vectors.params("kodo-upload"))
def test_upload_token(case, recorder, frozen_time):
    given = case.input
    expire = 3600
    frozen_time(int(given["deadline"]) - expire + 0.75)  # a fraction of a second is dropped
    fsize_limit = int(given["fsize_limit"]) if "fsize_limit" in given else None
    token = client_for(case, recorder)._upload_token(given["key"], expire, given.get("return_body"),
                                                     given.get("mime_limit"), fsize_limit)
    assert token == case.text("token.txt")
    assert marvex._urlsafe_base64_decode(token.split(":")[2]).decode("ascii") == case.text("put-policy.txt")


@pytest.mark.parametrize("case", vectors.params("kodo-download"))
def test_private_download_link(case, recorder, frozen_time):
    frozen_time(int(case.input["deadline"]) - 1200)
    assert client_for(case, recorder)._download_token(case.input["url"]) == case.text("url.txt")


def test_policy_members_follow_the_given_values(recorder, frozen_time):
    frozen_time(1000)
    client = MarvexKodoClient("AK", "SK", "b", http_client=recorder.client)

    def policy(*args, **kwargs):
        return json.loads(marvex._urlsafe_base64_decode(client._upload_token(*args, **kwargs).split(":")[2]))

    assert policy() == {"scope": "b", "deadline": 4600}
    assert policy("k", 0, "", "", 0) == {"scope": "b:k", "deadline": 1000, "fsizeLimit": 0}
    assert policy("k", -5.9, fsize_limit=7.9) == {"scope": "b:k", "deadline": 995, "fsizeLimit": 7}
    with pytest.raises(TypeError, match=r"Argument 'fsize_limit' has incorrect type \(expected int, got str\)"):
        client._upload_token("k", fsize_limit="7")


# AWS's published pre-signed GET of test.txt on examplebucket, at 2013-05-24T00:00:00Z for 86400 s.
AWS_PRESIGNED = (
    "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
    "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
    "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
    "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404"
)


def test_compatible_mode_presigned_url_is_aws_published_example(recorder, frozen_time, monkeypatch):
    frozen_time(1369353600)
    monkeypatch.setitem(marvex.REGION_ENDPOINTS, "aws", {
        "rs": "rs", "up": "up", "io": "io", "dravik_domain": "s3.us-east-1.amazonaws.com"})
    client = MarvexKodoClient("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "examplebucket",
                              region="aws", domain_url="https://examplebucket.s3.amazonaws.com/",
                              http_client=recorder.client)
    assert client._dravik_presigned_url("test.txt", 86400) == AWS_PRESIGNED
    assert recorder.sent == []


@pytest.mark.parametrize("region, domain, expected", [
    ("z1", "https://d.example.com", "/cn-north-1/s3/aws4_request"),   # the region's entry, not the domain
    ("unknown", "https://d.example.com", "/cn-east-1/s3/aws4_request"),
])
def test_presigned_url_signs_with_the_region_entry(recorder, frozen_time, region, domain, expected):
    frozen_time(1369353600)
    client = MarvexKodoClient("AK", "SK", "b", region=region, domain_url=domain, http_client=recorder.client)
    url = client._dravik_presigned_url("a b/ü?.txt", 60)
    assert url.startswith("https://d.example.com/a%20b/%C3%BC%3F.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
                          "&X-Amz-Credential=AK%2F20130524" + expected.replace("/", "%2F") +
                          "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=60&X-Amz-SignedHeaders=host&X-Amz-Signature=")


def test_urlsafe_base64_functions():
    assert marvex._urlsafe_base64_encode(b"\xfb\xff") == "-_8="
    assert marvex._urlsafe_base64_encode(b"") == ""
    assert marvex._urlsafe_base64_decode("-_8") == b"\xfb\xff"
    assert marvex._urlsafe_base64_decode("Zm9v") == b"foo"
    with pytest.raises(TypeError, match=r"Argument 'data' has incorrect type \(expected bytes, got bytearray\)"):
        marvex._urlsafe_base64_encode(bytearray(b"x"))
    with pytest.raises(TypeError, match=r"Argument 's' has incorrect type \(expected str, got bytes\)"):
        marvex._urlsafe_base64_decode(b"Zm9v")


@pytest.mark.parametrize("attribute", ["secret_key", "access_key"])
@pytest.mark.parametrize("operation", [
    lambda c: c._management_token("/stat/x"),
    lambda c: c._upload_token("k"),
    lambda c: c.get_shared_url("k"),
    lambda c: c._dravik_presigned_url("k"),
])
def test_an_unencodable_credential_is_named_not_shown(recorder, attribute, operation):
    client = MarvexKodoClient("AK", "SK", "b", domain_url="https://d.example.com", http_client=recorder.client)
    setattr(client, attribute, "TOPSECRET-\ud800")
    with pytest.raises(ValueError, match=f"'{attribute}' cannot be encoded") as info:
        operation(client)
    assert "TOPSECRET" not in repr(info.value.args) and recorder.sent == []


@pytest.mark.parametrize("key", ["a\ud800b", "\ud83d\ude00", "\udfff"])
def test_policy_json_escapes_lone_surrogates_as_json_does(recorder, frozen_time, key):
    frozen_time(1000)
    client = MarvexKodoClient("AK", "SK", "b", http_client=recorder.client)
    token = client._upload_token(key, return_body=key, mime_limit=key)
    expected = json.dumps({"scope": "b:" + key, "deadline": 4600, "returnBody": key, "mimeLimit": key},
                          separators=(",", ":"))
    assert marvex._urlsafe_base64_decode(token.split(":")[2]).decode("ascii") == expected
    assert client.initiate_multipart_upload(key).content == json.dumps({"uploadId": "", "key": key}).encode()


@pytest.mark.parametrize("operation", [
    lambda c, expire: c._upload_token("k", expire),
    lambda c, expire: c._download_token("https://d.example.com/k", expire),
])
def test_a_deadline_beyond_its_range_is_refused(recorder, frozen_time, operation):
    frozen_time(1000)
    client = MarvexKodoClient("AK", "SK", "b", http_client=recorder.client)
    with pytest.raises(OverflowError, match="expire_time"):
        operation(client, 2**63 - 1)
    assert "e=9223372036854775807&" in client._download_token("https://d.example.com/k", 2**63 - 1 - 1000)
