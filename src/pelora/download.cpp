// Downloads into a local file, whole, streamed in chunks, or in ranged parts, through the kit's
// temporary file and ranged loop. Every failure after the arguments were accepted answers False,
// and the target is replaced only by a complete object.
#include <optional>
#include <string>
#include <utility>

#include "kit/answers.hpp"
#include "kit/local_file.hpp"
#include "kit/object_calls.hpp"
#include "kit/ranged_download.hpp"
#include "kit/send_request.hpp"
#include "pyutil/call.hpp"
#include "pyutil/response.hpp"

#include "pelora/shared.hpp"

namespace pelora {
namespace {

// Objects of 5 GiB (5 × 1024³ = 5,368,709,120 bytes) and more are streamed when no chunk_size is
// given. The LL suffix keeps the product from overflowing a 32-bit int.
constexpr long long kStreamThreshold = 5LL * 1024 * 1024 * 1024;  // objects from this size are streamed
// 8 MiB (8,388,608 bytes) is the chunk size for a streamed GET when the caller gave no chunk_size,
// which happens only for objects at or above kStreamThreshold.
constexpr long long kDefaultChunkSize = 8LL * 1024 * 1024;

// iter_bytes is called on the streamed response. __enter__ and __exit__ are called by hand on the
// manager that the client's stream() returns.
const Name kIterBytes{"iter_bytes"};
const Name kEnter{"__enter__"};
const Name kExit{"__exit__"};

// Runs `body`; an exception derived from Exception becomes the answer False.
template <class Body>
Ref false_on_failure(Body&& body) {
    // `body` returns a plain bool, which is handed back as the Python singleton True or False.
    try {
        return Ref::borrow(body() ? Py_True : Py_False);
    } catch (const pyutil::Error&) {
        // KeyboardInterrupt, SystemExit and other exceptions derived only from BaseException still
        // propagate. Clearing the error before returning keeps a value from being returned while
        // an exception is still set.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
        PyErr_Clear();
        return Ref::borrow(Py_False);
    }
}

// A size argument below 1 cannot cut an object into pieces.
bool below_one(PyObject* size) {
    // The comparison is made in Python, so any int works, however large. For example, 0 and -5
    // give true, while 1 and 8388608 give false. A comparison that itself raises becomes an
    // exception through check.
    Ref one = check(PyLong_FromLong(1));
    return check(PyObject_RichCompareBool(size, one.get(), Py_LT)) == 1;
}

// The object's size and ETag from the client's own head(), which prints its URL and keeps its 10
// seconds; none unless it answers 200. `headers`, when given, are head's headers.
std::optional<kit::ObjectVersion> head_object(PyObject* self, PyObject* key, PyObject* headers = nullptr) {
    // Without `headers`, head() is called with its own defaults. No timeout keyword is passed, so
    // head's default of 10 seconds applies.
    pyutil::Call call;
    call.arg(key);
    if (headers != nullptr) call.kw(kw::kHeaders, headers);
    Ref head = call.method(self, op::kHead);
    if (pyutil::status_code(head.get()) != 200) return std::nullopt;
    return kit::version_from_head(head.get());
}

// The streamed GET, always to the bucket's own endpoint, with the Authorization header only.
// The response is closed on every way out.
bool streamed(PyObject* self, PyObject* key, PyObject* local_path, long long chunk_size, PyObject* timeout) {
    Keep keep;
    // The URL uses kApiHost, not the upload host that _request takes by default. Keep holds the
    // attribute's text alive while the string_view is read.
    const std::string url = object_url(pyutil::text_attr(self, kApiHost, keep), pyutil::utf8(key));
    Ref authorization = get_authorization(self, key);
    // The caller's headers are not used here. The request carries only the signature from
    // get_authorization.
    Ref headers = kit::record({{&header::kAuthorization, authorization.get()}});
    Ref keywords = kit::as_built_keywords(url, headers.get(), timeout);
    Ref client = check(PyObject_GetAttr(self, attr::kClient));
    Ref url_text = pyutil::to_str(url);
    // Calling client.stream() only builds a context manager. Calling __enter__ sends the request
    // and yields a response whose body is still unread.
    Ref manager =
        pyutil::Call().arg(verb::kGet).arg(url_text.get()).kwargs(keywords.get()).method(client.get(), kClientStream);
    Ref response = check(PyObject_CallMethodNoArgs(manager.get(), kEnter));
    auto close = [&] {
        // Each call passes (None, None, None) to __exit__. The caller decides whether a failing
        // __exit__ should raise.
        return Ref::steal(PyObject_CallMethodObjArgs(manager.get(), kExit, Py_None, Py_None, Py_None, nullptr));
    };
    try {
        bool done = false;
        // Any status other than 200 leaves the target untouched and answers false. The response is
        // still closed below.
        if (pyutil::status_code(response.get()) == 200) {
            // commit is reached only after every chunk was written and the iteration ended without
            // an error. Any exception before it leaves the target as it was.
            kit::TargetFile file(local_path);
            Ref size = check(PyLong_FromLongLong(chunk_size));
            Ref chunks = check(PyObject_CallMethodOneArg(response.get(), kIterBytes, size.get()));
            Ref iterator = check(PyObject_GetIter(chunks.get()));
            while (PyObject* raw = PyIter_Next(iterator.get())) {
                Ref chunk = Ref::steal(raw);
                // Empty chunks are skipped. A chunk with no length makes PyObject_Length return
                // -1, which also skips the write.
                if (PyObject_Length(chunk.get()) > 0) file.write(chunk.get());
            }
            // PyIter_Next returns NULL both at the end and on failure. Only a set error tells them
            // apart.
            if (PyErr_Occurred()) throw pyutil::Error{};
            file.commit();
            done = true;
        }
        // On the success path, an error from __exit__ is raised through check.
        check(close().release());
        return done;
    } catch (const pyutil::Error&) {
        // keep_error holds the pending exception aside while __exit__ runs. Close's own result is
        // dropped, so the rethrown exception is the one from the transfer.
        pyutil::PendingError keep_error;
        Ref closed = close();
        throw;
    }
}

// The GET goes through the client's own _download, so a subclass or replaced method is honoured.
// The whole body is read into memory before the file is written.
bool whole(PyObject* self, PyObject* key, PyObject* local_path) {
    Ref response = pyutil::Call().arg(key).method(self, kDownloadOp);
    if (pyutil::status_code(response.get()) != 200) return false;
    Ref content = pyutil::response_content(response.get());
    kit::TargetFile file(local_path);
    file.write(content.get());
    file.commit();
    return true;
}

// The ranged download's hooks: the size from head(), each range a signed GET of its own to the
// bucket's endpoint, both asking for the stored bytes (Accept-Encoding: identity), failures
// answered with False.
class Ranges : public kit::RangedDownload {
public:
    // The URL, timeout and client are settled once and reused for every part. self_ and key_ are
    // borrowed and must outlive the Ranges object.
    Ranges(PyObject* self, PyObject* key, PyObject* timeout) : self_(self), key_(key) {
        Keep keep;
        url_ = object_url(pyutil::text_attr(self, kApiHost, keep), pyutil::utf8(key));
        timeout_ = request_timeout(self, timeout);
        client_ = check(PyObject_GetAttr(self, attr::kClient));
    }

    kit::ObjectVersion object_version() override {
        Ref headers = kit::size_request_headers();
        std::optional<kit::ObjectVersion> found = head_object(self_, key_, headers.get());
        // A head that does not answer 200, and an object of size 0, both raise. false_on_failure
        // in multipart_download turns either into False.
        if (!found) pyutil::raise_message("获取文件信息失败");
        if (found->size == 0) pyutil::raise_message(kit::kEmptyObject);
        return std::move(*found);
    }

    Ref fetch(const kit::Part& part) override {
        // Each range is signed anew. The part's headers are merged after Authorization, so any key
        // they share replaces the earlier one.
        Ref authorization = get_authorization(self_, key_);
        Ref headers = kit::record({{&header::kAuthorization, authorization.get()}});
        Ref part_headers = kit::part_request_headers(part);
        check(PyDict_Update(headers.get(), part_headers.get()));
        return kit::get_unread(client_.get(), url_, headers.get(), timeout_.get());
    }

    // Returning true asks the ranged loop to report failures as False, which is the same answer
    // download gives.
    bool reports_failure_as_false() const override { return true; }

private:
    PyObject* self_;
    PyObject* key_;
    std::string url_;
    Ref timeout_, client_;
};

}  // namespace

// The steps run in a fixed order. The chunk size is checked before any directory is made, the
// parent directories are made before head, and the target is checked only after head answered. For
// example, with no chunk_size, a 1 GiB object goes whole and a 6 GiB object is streamed in 8 MiB
// chunks. With chunk_size=1048576, even a 10-byte object is streamed.
Ref download(Args& a) {
    enum { Key, LocalPath, ChunkSize, Timeout };
    PyObject* self = a.self();
    return false_on_failure([&] {
        // A chunk_size of 0 or less answers False before any request or directory is made.
        if (!a.is_none(ChunkSize) && below_one(a[ChunkSize])) return false;
        kit::make_parent_directories(a[LocalPath]);
        const std::optional<kit::ObjectVersion> found = head_object(self, a[Key]);
        if (!found) return false;
        const long long size = found->size;
        kit::refuse_unusable_target(a[LocalPath]);
        if (a.is_none(ChunkSize) && size < kStreamThreshold) return whole(self, a[Key], a[LocalPath]);
        const long long chunk_size = a.is_none(ChunkSize) ? kDefaultChunkSize : kit::part_size_value(a[ChunkSize]);
        Ref timeout = request_timeout(self, a[Timeout]);
        return streamed(self, a[Key], a[LocalPath], chunk_size, timeout.get());
    });
}

const pyutil::MethodSpec kDownloadSpec{
    "download",
    "Write the object `key` into the local file `local_path`; returns whether it was written whole.\n\n"
    "Objects of 5 GiB and more, and every call with `chunk_size`, are streamed in chunks of that\n"
    "many bytes (8 MiB by default); smaller ones are fetched whole. The file is replaced only by a\n"
    "complete object. `timeout` (else the client's default_timeout) applies to the streamed GET\n"
    "only: the size request waits 10 s, and the whole GET the client's default_timeout, else the\n"
    "HTTP client's own time-out.\n\n" CORVAULT_WHOLE_BODY_MEMORY_DOC
    "Running out of memory then answers False: give large objects a chunk_size, or use\n"
    "multipart_download.",
    "bool",
    download,
    {
        {"key", Kind::Str, "str"},
        {"local_path", Kind::Str, "str"},
        {"chunk_size", Kind::OptInt, "Optional[int]", pyutil::none()},
        kTimeoutParam,
    },
};

// The part size is checked before Ranges is built, so a part size below 1 answers False without
// any attribute lookup. download_to_file answers a Python bool, which is compared with True.
Ref multipart_download(Args& a) {
    enum { Key, LocalPath, PartSize, Callback, Timeout };
    return false_on_failure([&] {
        if (below_one(a[PartSize])) return false;
        Ranges ranges(a.self(), a[Key], a[Timeout]);
        const long long part_size = kit::part_size_value(a[PartSize]);
        return kit::download_to_file(ranges, a[LocalPath], part_size, a[Callback]).get() == Py_True;
    });
}

const pyutil::MethodSpec kMultipartDownloadSpec{
    "multipart_download",
    "Write the object `key` into `local_path` in ranges of `part_size` bytes, one request each,\n"
    "calling `callback(index, total_parts, bytes_done, total_bytes)` after each. Returns whether\n"
    "the object was written whole; the file is replaced only by a complete object, and a part of\n"
    "another version of it (its Content-Range total or ETag not those of head) answers False.\n"
    "head and every range ask for the stored bytes (Accept-Encoding: identity), and each range is\n"
    "written as it was sent, so an object stored with a Content-Encoding such as gzip is written\n"
    "encoded, as stored. The size request waits 10 s, whatever `timeout`.",
    "bool",
    multipart_download,
    {
        {"key", Kind::Str, "str"},
        {"local_path", Kind::Str, "str"},
        {"part_size", Kind::Int, "int", pyutil::integer(8388608)},
        {"callback", Kind::Any, kCallbackType, pyutil::none()},
        kTimeoutParam,
    },
};

}  // namespace pelora
