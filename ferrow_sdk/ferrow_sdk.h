// The download engine's public C interface (libFerrowSDK.so).
//
// The engine downloads and verifies the files of one job at a time. It is
// driven by JSON commands passed to ferrowExtendFunc and reports through two
// callbacks registered with setFerrowDownloadCallback. All texts are
// NUL-terminated UTF-8 JSON objects.
//
// Commands, by "methodId":
//   "download"           "projectid", "downloadid", "logopen" ("true"/"false"),
//                        "threadnum" (decimal text), "type", "rootpath",
//                        "rooturl", "chf" ("md5"), "retry_fast"
//                        ("true"/"false"), "pcdn" (0 or 1, optional),
//                        "downfile": array of entries, each either
//                          {"targeturl", "filepath", "size", "hash"} or, for
//                          one part of a file,
//                          {"targeturl", "filepath", "first", "last", "hash"}.
//                        Numbers may also be given as decimal text.
//                        A file is fetched from rooturl + "/" + targeturl
//                        (the name percent-encoded) and stored at rootpath
//                        joined with filepath; a part fetches bytes
//                        [first, last) and writes them at offset first of
//                        rootpath joined with targeturl ("filepath" is only
//                        the name it is reported under). A path that is
//                        absolute, holds "..", or leaves rootpath (also
//                        through a symbolic link) is refused and reported as
//                        a failed file; "rootpath" itself must be absolute.
//                        A new "download" replaces a running job (which then
//                        reports nothing more).
//   "downloadqueueclear",
//   "downloadcancel"     stop the running job within a second; when the call
//                        returns, no callback of that job runs any more and
//                        no "__DOWNLOAD_END__" follows. Partial files are
//                        kept and continued (Range requests) by the next
//                        "download" of the same files.
//   "downloadsetoptions" {"options": {"netlimit": n}, "appendoptions":
//                        {"netlimit": n}}: n bytes per second shared by all
//                        connections (0: no limit), applied at once, also to
//                        the running job.
//
// Reports of a job, in this order:
//   on_finish {"filepath":"__DOWNLOAD_LOCAL_CHECK__"}
//   on_finish {"via":"disk","size":S,"bytes":B} (no "filepath")
//             while files already on disk are hashed, at most 10 a second;
//             S = bytes to hash, B = bytes hashed
//   on_finish {"filepath":"__DOWNLOAD_REQUEST_START__"}
//   on_progress {"progress":0..1,"speed":bytes/s,"bytes":B,"size":S,
//                "cost":seconds} at most 10 a second; S = bytes of all
//                entries of the job, B = bytes of them in place or received
//                so far (so a resumed job starts above 0), speed = bytes
//                received per second over the last 3 seconds, cost =
//                seconds since the job started
//   on_finish {"filepath":P,"size":N,"bytes":N} for each entry that was
//             downloaded and verified (entries already in place are not
//             reported one by one), or
//             {"filepath":P,"error":"P: cause","size":N,"bytes":n} for each
//             entry that failed
//   on_finish {"filepath":"__DOWNLOAD_END__","finished":true}, or
//             {"filepath":"__DOWNLOAD_END__","finished":false,
//              "error":"k of m files failed: P: cause; ..."}
// A "download" that cannot run at all (no rootpath, unknown checksum) only
// reports "__DOWNLOAD_END__" with its error. Nothing is reported done that
// is not in place on disk with the listed md5.
//
// The callbacks run on the engine's own thread, one at a time, never from
// inside ferrowExtendFunc; their text is valid only during the call. Both
// functions may be called from any thread.
//
// Environment: QV_FERROW_STALL_TIMEOUT_MS shortens the rule that fails a
// transfer after 30 seconds without a byte (for tests).
#ifndef FERROW_SDK_FERROW_SDK_H_
#define FERROW_SDK_FERROW_SDK_H_

// The two functions are the library's only exports. The library is built
// with hidden visibility and FERROW_SDK_IMPLEMENTATION defined: a Windows DLL
// exports them and its users import them; elsewhere they are the only
// default-visibility symbols of the library.
#if defined(_WIN32)
#if defined(FERROW_SDK_IMPLEMENTATION)
#define FERROW_SDK_EXPORT __declspec(dllexport)
#else
#define FERROW_SDK_EXPORT __declspec(dllimport)
#endif
#else
#define FERROW_SDK_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One engine report: a NUL-terminated UTF-8 JSON object.
typedef void (*FerrowDownloadCallback)(const char* json);

// Runs one command (see above). Returns 0 when the command was accepted, a
// negative value when it could not be read; callers may ignore the result.
FERROW_SDK_EXPORT int ferrowExtendFunc(const char* command);

// Sets the two report functions; every report from now on, also of a job
// already running, goes to them. Either may be null (its reports are then
// dropped). Returns 0.
FERROW_SDK_EXPORT int setFerrowDownloadCallback(FerrowDownloadCallback on_progress,
                                                FerrowDownloadCallback on_finish);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FERROW_SDK_FERROW_SDK_H_
