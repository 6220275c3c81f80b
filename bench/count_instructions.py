"""Instructions per call of the clients' hot paths, counted by callgrind: the same on a busy machine.

    PYTHONHASHSEED=0 valgrind --tool=callgrind --dump-before=getppid --compress-strings=no \\
        --callgrind-out-file=cg.%p python bench/count_instructions.py [--calls N]
    python bench/count_instructions.py --report cg.<pid> [--calls N]

Each operation is called a few times to warm up and then N times in a loop (fewer for the slow
ones); os.getppid() marks the start and end of each loop, so callgrind writes one profile part
per loop (cg.<pid>.2, .4, .6, ...). --report prints the instructions per call of each part;
`callgrind_annotate --threshold=100 cg.<pid>.N` shows where they go (uncompressed names let a
part be read on its own). Two builds compare by running the same script with each one's
interpreter; the counts repeat exactly from run to run.
"""

import argparse
import glob
import os
import re
import sys

OPERATIONS = [  # (name, share of --calls)
    ("sign_request: Signature V4 header signing", 1),
    ("get_shared_url: pre-signed GET URL", 1),
    ("_request through an httpx MockTransport", 5),
    ("list: 1,000-key ListObjectsV2 page over MockTransport", 100),
    ("marvex get_shared_url: private download link", 1),
    ("marvex get_shared_url: the same, key with a '..' segment", 1),
]
ACCESS_KEY, SECRET_KEY = "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
BUCKET, KEY, REGION = "examplebucket", "photos/2024/holiday at the sea.jpg", "eu-west-1"
ENDPOINT = "https://s3.eu-west-1.amazonaws.com"


def operations():
    import httpx

    from corvault.dravik import DravikClient
    from corvault.marvex import MarvexKodoClient

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from bench_transfers import listing_page

    def mock_client(body):
        answer = httpx.Response(200, content=body, headers={"Content-Type": "application/xml"})
        http = httpx.Client(transport=httpx.MockTransport(lambda request: answer))
        return DravikClient(ACCESS_KEY, SECRET_KEY, BUCKET, REGION, endpoint=ENDPOINT, http_client=http)

    signer = DravikClient(ACCESS_KEY, SECRET_KEY, BUCKET, REGION, http_client=object())
    presigner = DravikClient(ACCESS_KEY, SECRET_KEY, BUCKET, REGION, endpoint=ENDPOINT, http_client=object())
    headers = {"Content-Type": "image/jpeg", "Host": "s3.eu-west-1.amazonaws.com",
               "x-amz-date": "20240229T120000Z", "x-amz-content-sha256": "UNSIGNED-PAYLOAD"}
    requester, lister = mock_client(b""), mock_client(listing_page(1000))
    kodo = MarvexKodoClient(ACCESS_KEY, SECRET_KEY, BUCKET, domain_url="https://cdn.example.com", http_client=object())
    return [
        lambda: signer._sign_request("PUT", KEY, headers),
        lambda: presigner.get_shared_url(KEY),
        lambda: requester._request("GET", KEY),
        lambda: lister.list(prefix="logs/", limit=1000),
        lambda: kodo.get_shared_url(KEY, 3600),
        lambda: kodo.get_shared_url("photos/../" + KEY, 3600),
    ]


def run(calls):
    for (name, share), fn in zip(OPERATIONS, operations()):
        count = max(1, calls // share)
        for _ in range(3):
            fn()
        os.getppid()
        for _ in range(count):
            fn()
        os.getppid()
        print(f"{name}: {count} calls", file=sys.stderr)


def report(prefix, calls):
    """Profile parts: .1 is the set-up, then loop, gap, loop, ... (getppid dumps before each mark)."""
    parts = sorted(glob.glob(prefix + ".*"), key=lambda p: int(p.rsplit(".", 1)[1]))
    totals = []
    for path in parts:
        with open(path) as f:
            match = re.search(r"^totals:\s+(\d+)", f.read(), re.M)
        totals.append(int(match.group(1)))
    for i, (name, share) in enumerate(OPERATIONS):
        count = max(1, calls // share)
        part = 2 * i + 1  # index into parts: 0 set-up, 1 first loop, 2 gap, 3 second loop ...
        print(f"{name:55s} {totals[part] / count:12,.0f} instructions per call   ({parts[part]})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=1000, help="calls of the fastest operations (default 1000)")
    parser.add_argument("--report", metavar="PREFIX", help="print the counts of a finished callgrind run")
    args = parser.parse_args()
    if args.report:
        report(args.report, args.calls)
    else:
        run(args.calls)


if __name__ == "__main__":
    main()
