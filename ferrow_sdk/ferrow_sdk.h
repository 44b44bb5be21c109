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
//                        A file is fetched from rooturl + "/" + targeturl
//                        and stored at rootpath joined with filepath; a path
//                        that is absolute, holds "..", or leaves rootpath is
//                        refused and reported as a failed file.
//   "downloadqueueclear" stops every transfer of the current job.
//   "downloadcancel"     stops every transfer of the current job; no
//                        "__DOWNLOAD_END__" follows. Partial files are kept
//                        and continued by the next "download" of them.
//   "downloadsetoptions" {"options": {"netlimit": n}, "appendoptions":
//                        {"netlimit": n}}: n bytes per second shared by all
//                        connections (0: no limit), applied at once.
//
// Callbacks (called on the engine's own threads, never concurrently with
// each other, never from inside ferrowExtendFunc):
//   on_progress: {"progress": 0..1, "speed": bytes/s, "bytes", "size",
//                 "cost": seconds since the job started}
//   on_finish:   {"filepath", "error" (absent on success), "finished",
//                 "via" ("disk" for local-check progress), "size", "bytes"}
//     phases:  "__DOWNLOAD_LOCAL_CHECK__", "__DOWNLOAD_REQUEST_START__";
//     the end: "__DOWNLOAD_END__" with "finished": true, or with "error"
//              naming the failed files and their causes;
//     any other "filepath" reports one file (failed when "error" is present).
//
// Both functions may be called from any thread; they return quickly (the
// work runs on the engine's threads). The callback texts are valid only for
// the duration of the call.
#ifndef FERROW_SDK_FERROW_SDK_H_
#define FERROW_SDK_FERROW_SDK_H_

#if defined(_WIN32)
#define FERROW_SDK_EXPORT __declspec(dllexport)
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

// Registers the two report functions for the jobs started after this call;
// either may be null (its reports are then dropped). Returns 0.
FERROW_SDK_EXPORT int setFerrowDownloadCallback(FerrowDownloadCallback on_progress,
                                                FerrowDownloadCallback on_finish);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FERROW_SDK_FERROW_SDK_H_
