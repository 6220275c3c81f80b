"""Signing, pre-signing and request overhead of DravikClient, against botocore and plain httpx.

    python bench/bench_signing.py [--quick]

Prints the median time per operation of each side and their ratio. Needs botocore (the bench
environment installs it; the library itself does not use it).
"""

import argparse
import sys

import httpx
from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

from benchlib import compare
from corvault.dravik import DravikClient

ACCESS_KEY, SECRET_KEY = "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
BUCKET, KEY, REGION = "examplebucket", "photos/2024/holiday at the sea.jpg", "eu-west-1"
ENDPOINT = "https://s3.eu-west-1.amazonaws.com"
URL = f"{ENDPOINT}/{BUCKET}/photos/2024/holiday%20at%20the%20sea.jpg"


def report(title, timings, their_name, goal, ratio_text="ratio {ratio:6.1f}x"):
    ours, theirs, ratio = timings
    print(f"{title}\n  corvault {ours * 1e6:9.2f} us   {their_name} {theirs * 1e6:9.2f} us   "
          + ratio_text.format(ratio=ratio) + f"   (goal {goal})")
    return ratio


def bench_header_signing(number, repeat):
    client = DravikClient(ACCESS_KEY, SECRET_KEY, BUCKET, REGION, http_client=object())
    # The headers _request hands the signer for an upload with a content type.
    headers = {"Content-Type": "image/jpeg", "Host": "s3.eu-west-1.amazonaws.com",
               "x-amz-date": "20240229T120000Z", "x-amz-content-sha256": "UNSIGNED-PAYLOAD"}
    credentials = Credentials(ACCESS_KEY, SECRET_KEY)

    def botocore_sign():
        request = AWSRequest(method="PUT", url=URL, headers={
            "Content-Type": "image/jpeg", "X-Amz-Content-SHA256": "UNSIGNED-PAYLOAD"})
        S3SigV4Auth(credentials, "s3", REGION).add_auth(request)

    timings = compare(lambda: client._sign_request("PUT", KEY, headers), botocore_sign, number,
                      max(1, number // 20), repeat)
    return report("Signature V4 header signing, per request", timings, "botocore", ">= 30x")


def bench_presigning(number, repeat):
    client = DravikClient(ACCESS_KEY, SECRET_KEY, BUCKET, REGION, endpoint=ENDPOINT, http_client=object())
    credentials = Credentials(ACCESS_KEY, SECRET_KEY)

    def botocore_presign():
        request = AWSRequest(method="GET", url=URL)
        S3SigV4QueryAuth(credentials, "s3", REGION, expires=3600).add_auth(request)
        return request.url

    timings = compare(lambda: client.get_shared_url(KEY), botocore_presign, number, max(1, number // 20), repeat)
    return report("Pre-signed GET URL, per URL", timings, "botocore", ">= 30x")


def bench_request_overhead(number, repeat):
    answer = httpx.Response(200, content=b"")
    transport = httpx.MockTransport(lambda request: answer)
    http = httpx.Client(transport=transport)
    client = DravikClient(ACCESS_KEY, SECRET_KEY, BUCKET, REGION, endpoint=ENDPOINT, http_client=http)

    # The same request, headers already signed, sent with httpx alone.
    headers = {}
    client._request("GET", KEY, headers=headers)
    timings = compare(lambda: client._request("GET", KEY), lambda: http.request("GET", URL, headers=dict(headers)),
                      number, number, repeat)
    cost = 1 / timings[2]
    report("_request through an httpx MockTransport, per request", timings, "plain httpx", "<= 1.2x",
           ratio_text=f"cost {cost:5.2f}x of plain httpx")
    return cost


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    args = parser.parse_args()
    number, repeat = (2000, 5) if args.quick else (20000, 9)
    print(f"Python {sys.version.split()[0]}, httpx {httpx.__version__}")
    bench_header_signing(number, repeat)
    bench_presigning(number, repeat)
    bench_request_overhead(number // 10, repeat)


if __name__ == "__main__":
    main()
