"""Listing-page parsing and ranged download of DravikClient, against botocore/boto3 and ElementTree.

    python bench/bench_transfers.py [--quick] [--size MIB] [--skip-download]

a. A 1,000-key ListObjectsV2 page read into the listing record: DravikClient.list through an
   httpx MockTransport, botocore's RestXMLParser with the ListObjectsV2 output shape on the same
   bytes, and a plain xml.etree.ElementTree walk building the same records.
b. A ranged download of a --size MiB object from a moto S3 server on loopback: multipart_download
   against boto3's download_file, same part size, one part at a time; each run in a child process
   of its own, which reports its CPU time (getrusage) and its peak resident set size. The peak is
   the kernel's VmHWM, reset once the child is set up: ru_maxrss cannot serve, as Linux hands the
   parent's peak on to the child across fork and exec.

Needs boto3, botocore and moto[server] (the bench environment installs them; the library itself
uses none of them).
"""

import argparse
import gc
import hashlib
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import timeit
import warnings
import xml.etree.ElementTree as ET

import httpx

from benchlib import memory_status, reset_peak
from corvault.dravik import DravikClient

HERE = os.path.dirname(os.path.abspath(__file__))
S3_NS = "http://s3.amazonaws.com/doc/2006-03-01/"
MIB = 1 << 20
PART_SIZE = 8 * MIB
ACCESS_KEY, SECRET_KEY = "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"


# ---- a. listing page ---------------------------------------------------------------------------

def listing_page(count, truncated=True):
    """A ListObjectsV2 answer as S3 writes it: namespace, ETags with &quot;, Owner, StorageClass."""
    entries = []
    for i in range(count):
        key = f"logs/2024/03/{1 + i % 28:02d}/host-{i % 97:03d}/app.log.{i:06d}.gz"
        etag = hashlib.md5(key.encode()).hexdigest()
        entries.append(
            f"<Contents><Key>{key}</Key><LastModified>2024-03-{1 + i % 28:02d}T12:{i % 60:02d}:{(i * 7) % 60:02d}.000Z"
            f"</LastModified><ETag>&quot;{etag}&quot;</ETag><ChecksumAlgorithm>CRC64NVME</ChecksumAlgorithm>"
            f"<Size>{1000 + i * 37}</Size><Owner><ID>75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a"
            f"</ID><DisplayName>ops-team</DisplayName></Owner><StorageClass>STANDARD</StorageClass></Contents>")
    token = "1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=" if truncated else ""
    tail = f"<NextContinuationToken>{token}</NextContinuationToken>" if truncated else ""
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<ListBucketResult xmlns="{S3_NS}"><Name>examplebucket</Name>'
            f"<Prefix>logs/</Prefix><KeyCount>{count}</KeyCount><MaxKeys>1000</MaxKeys>"
            f"<IsTruncated>{'true' if truncated else 'false'}</IsTruncated>{''.join(entries)}{tail}"
            "</ListBucketResult>").encode()


def elementtree_walk(body):
    """The listing record built with a plain ElementTree walk."""
    root = ET.fromstring(body)
    ns = root.tag[:root.tag.index("}") + 1] if root.tag.startswith("{") else ""
    objects = []
    for contents in root.iter(ns + "Contents"):
        size = contents.findtext(ns + "Size")
        objects.append({"key": contents.findtext(ns + "Key", ""), "size": int(size) if size is not None else 0,
                        "last_modified": contents.findtext(ns + "LastModified", ""),
                        "etag": (contents.findtext(ns + "ETag") or "").strip('"')})
    result = {"objects": objects, "is_truncated": root.findtext(ns + "IsTruncated") == "true"}
    if result["is_truncated"]:
        result["next_marker"] = root.findtext(ns + "NextContinuationToken", "")
    return result


def calibrate(fn, seconds):
    """Calls per batch so that one batch takes about `seconds`."""
    fn()
    n, elapsed = 1, 0.0
    while elapsed < seconds / 4:
        n *= 2
        elapsed = timeit.timeit(fn, number=n)
    return max(1, int(n * seconds / elapsed))


def interleaved(functions, seconds, repeat):
    """Median seconds per call of each function, timed in alternating batches so that the
    machine's ups and downs fall on all alike."""
    numbers = [calibrate(fn, seconds) for fn in functions]
    times = [[] for _ in functions]
    for _ in range(repeat):
        for fn, number, bucket in zip(functions, numbers, times):
            bucket.append(timeit.timeit(fn, number=number) / number)
    return [statistics.median(t) for t in times], times


def bench_listing(seconds, repeat):
    import botocore.parsers
    import botocore.session

    page, empty = listing_page(1000), listing_page(0, truncated=False)

    def serving(body):
        transport = httpx.MockTransport(
            lambda request: httpx.Response(200, content=body, headers={"Content-Type": "application/xml"}))
        return DravikClient(ACCESS_KEY, SECRET_KEY, "examplebucket", "eu-west-1",
                            endpoint="https://s3.eu-west-1.amazonaws.com",
                            http_client=httpx.Client(transport=transport))

    client, empty_client = serving(page), serving(empty)

    shape = botocore.session.get_session().get_service_model("s3").operation_model("ListObjectsV2").output_shape
    parser = botocore.parsers.RestXMLParser()

    def botocore_parse():
        return parser.parse({"body": page, "headers": {"content-type": "application/xml"}, "status_code": 200}, shape)

    # The three give the same records.
    ours = client.list(prefix="logs/", limit=1000)
    assert ours == elementtree_walk(page), "DravikClient.list and the ElementTree walk differ"
    theirs = botocore_parse()
    assert [(c["Key"], c["Size"], c["ETag"].strip('"')) for c in theirs["Contents"]] == \
        [(o["key"], o["size"], o["etag"]) for o in ours["objects"]]
    assert theirs["NextContinuationToken"] == ours["next_marker"]
    assert empty_client.list(prefix="logs/", limit=1000) == {"objects": [], "is_truncated": False}

    (t_ours, t_empty, t_tree, t_boto), runs = interleaved([
        lambda: client.list(prefix="logs/", limit=1000),
        lambda: empty_client.list(prefix="logs/", limit=1000),
        lambda: elementtree_walk(page),
        botocore_parse,
    ], seconds, repeat)
    parse_only = max(t_ours - t_empty, 1e-9)
    vs_boto = statistics.median(b / a for a, b in zip(runs[0], runs[3]))
    vs_tree = statistics.median(b / a for a, b in zip(runs[0], runs[2]))

    print(f"a. ListObjectsV2 page of 1,000 keys ({len(page):,} bytes) into the listing record, per page")
    print("   DravikClient.list also builds and signs the request (Signature V4) and goes through an httpx")
    print("   MockTransport; its time against an empty listing page is that overhead. botocore's parser")
    print("   also turns LastModified into datetime objects.")
    print(f"   corvault list, 1,000-key page   {t_ours * 1e3:9.3f} ms")
    print(f"   corvault list, empty page       {t_empty * 1e3:9.3f} ms   (request, signing, httpx)")
    print(f"   corvault parse share (diff.)    {parse_only * 1e3:9.3f} ms")
    print(f"   ElementTree walk                {t_tree * 1e3:9.3f} ms")
    print(f"   botocore RestXMLParser          {t_boto * 1e3:9.3f} ms")
    print(f"   vs botocore:    {vs_boto:6.1f}x whole call, {t_boto / parse_only:6.1f}x parse share   (goal >= 50x)"
          f"   {'met' if vs_boto >= 50 else 'MISSED'}")
    print(f"   vs ElementTree: {vs_tree:6.1f}x whole call, {t_tree / parse_only:6.1f}x parse share   (goal >= 3x)"
          f"   {'met' if vs_tree >= 3 else 'MISSED'}")
    return vs_boto, vs_tree


# ---- b. ranged download ------------------------------------------------------------------------

def child(args):
    """One download in this process; prints its time, CPU time and peak RSS as JSON."""
    if args.child == "corvault":
        client = DravikClient(ACCESS_KEY, SECRET_KEY, args.bucket, endpoint=args.endpoint, http_client=httpx.Client())

        def download():
            return client.multipart_download(args.key, args.out, args.part_size)
    else:
        import boto3
        from boto3.s3.transfer import TransferConfig
        from botocore.config import Config

        s3 = boto3.client("s3", endpoint_url=args.endpoint, region_name="us-east-1", aws_access_key_id=ACCESS_KEY,
                          aws_secret_access_key=SECRET_KEY, config=Config(s3={"addressing_style": "path"}))
        config = TransferConfig(multipart_threshold=args.part_size, multipart_chunksize=args.part_size,
                                max_concurrency=1, use_threads=False)

        def download():
            return s3.download_file(args.bucket, args.key, args.out, Config=config)
    gc.collect()
    setup_peak = memory_status()[1]
    if not reset_peak():
        print("cannot reset the peak RSS: the rise includes the set-up", file=sys.stderr)
    base_rss = memory_status()[0]
    before = resource.getrusage(resource.RUSAGE_SELF)
    start = time.perf_counter()
    download()
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF)
    peak = memory_status()[1]
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    print(json.dumps({"elapsed": elapsed, "cpu": cpu, "base_rss": base_rss, "setup_peak": setup_peak, "peak": peak}))


def upload_object(endpoint, bucket, key, size):
    """Stores `size` bytes of random data by multipart upload; returns their SHA-256."""
    client = DravikClient(ACCESS_KEY, SECRET_KEY, bucket, endpoint=endpoint, http_client=httpx.Client(timeout=120))
    assert client.create_bucket()
    digest = hashlib.sha256()
    if size < 5 * MIB:
        data = os.urandom(size)
        assert client.upload(key, data).status_code == 200
        return digest.update(data) or digest.hexdigest()
    started = client.initiate_multipart_upload(key)
    root = ET.fromstring(started.text)
    upload_id = root.find(f"{{{S3_NS}}}UploadId").text
    etags, offset, number = [], 0, 1
    while offset < size:
        part = os.urandom(min(16 * MIB, size - offset))
        digest.update(part)
        answer = client.upload_part(key, upload_id, number, part)
        assert answer.status_code == 200, answer.text
        etags.append(answer.headers["ETag"])
        offset, number = offset + len(part), number + 1
    finished = client.finish_multipart_upload(key, upload_id, etags)
    assert finished.status_code == 200, finished.text
    assert int(client.head(key).headers["Content-Length"]) == size
    return digest.hexdigest()


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MIB), b""):
            digest.update(block)
    return digest.hexdigest()


def bench_download(size_mib, repeat):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
    from s3server import S3Server

    size = size_mib * MIB
    results = {"corvault": [], "boto3": []}
    with S3Server() as server, tempfile.TemporaryDirectory(prefix="corvault-bench-") as scratch:
        bucket, key = "bench-transfers", "big/object.bin"
        expected = upload_object(server.endpoint, bucket, key, size)
        for _ in range(repeat):
            for side in ("corvault", "boto3"):
                out = os.path.join(scratch, f"{side}.bin")
                command = [sys.executable, os.path.abspath(__file__), "--child", side, "--endpoint", server.endpoint,
                           "--bucket", bucket, "--key", key, "--out", out, "--part-size", str(PART_SIZE)]
                done = subprocess.run(command, capture_output=True, text=True)
                if done.returncode != 0:
                    raise RuntimeError(f"{side} download failed:\n{done.stderr}\nserver log:\n{server.log_tail()}")
                run = json.loads(done.stdout.strip().splitlines()[-1])
                if file_sha256(out) != expected:
                    raise RuntimeError(f"{side} downloaded a file that differs from the object")
                os.unlink(out)
                results[side].append(run)

    def med(side, field):
        return statistics.median(r[field] for r in results[side])

    def growth(r):
        return r["peak"] - r["base_rss"]

    print(f"b. Ranged download of a {size_mib} MiB object from moto on loopback, part size {PART_SIZE // MIB} MiB, "
          f"one part at a time, {repeat} run(s) each, interleaved, each in a child process")
    print("   (moto reads the whole object for every ranged GET, so wall time is mostly the server's;")
    print("   the client's own CPU time shows the client side alone. Peak RSS is the child's VmHWM, reset")
    print("   after set-up; getrusage's ru_maxrss would carry the parent's peak across fork and exec)")
    rows = {}
    for side in ("corvault", "boto3"):
        elapsed = med(side, "elapsed")
        rise = statistics.median(growth(r) for r in results[side])
        rows[side] = (size_mib / elapsed, rise)
        print(f"   {side:9s} {size_mib / elapsed:8.1f} MiB/s   {elapsed:7.2f} s   "
              f"client CPU {med(side, 'cpu'):6.2f} s   peak RSS {med(side, 'peak') / MIB:6.1f} MiB "
              f"= {med(side, 'base_rss') / MIB:5.1f} MiB after set-up + rise {rise / MIB:5.1f} MiB")
    throughput_ratio = statistics.median(
        b["elapsed"] / c["elapsed"] for c, b in zip(results["corvault"], results["boto3"]))
    rise_parts = rows["corvault"][1] / PART_SIZE
    print(f"   throughput vs boto3: {throughput_ratio:5.2f}x   (goal >= 1.0x)   "
          f"{'met' if throughput_ratio >= 1.0 else 'MISSED'}")
    print(f"   corvault peak RSS rise: {rise_parts:4.1f} part sizes   (goal <= 4 part sizes)   "
          f"{'met' if rise_parts <= 4 else 'MISSED'}")
    return throughput_ratio, rise_parts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--size", type=int, default=256, help="object size of the download, in MiB (default 256)")
    parser.add_argument("--skip-download", action="store_true", help="only the listing benchmark")
    parser.add_argument("--child", choices=["corvault", "boto3"], help=argparse.SUPPRESS)
    for name in ("--endpoint", "--bucket", "--key", "--out"):
        parser.add_argument(name, help=argparse.SUPPRESS)
    parser.add_argument("--part-size", type=int, default=PART_SIZE, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        return child(args)
    if args.size < 1:
        parser.error("--size must be at least 1 MiB")

    # httpx asks for content= instead of data= for raw bodies; the client passes data= on purpose.
    warnings.filterwarnings("ignore", message="Use 'content=<...>'", category=DeprecationWarning)
    import boto3
    import botocore
    print(f"Python {sys.version.split()[0]}, httpx {httpx.__version__}, botocore {botocore.__version__}, "
          f"boto3 {boto3.__version__}")
    seconds, repeat = (0.1, 5) if args.quick else (0.3, 9)
    bench_listing(seconds, repeat)
    if not args.skip_download:
        bench_download(args.size, 1 if args.quick else 3)


if __name__ == "__main__":
    main()
