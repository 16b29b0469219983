#ifndef TOOLS_WATERMARK_SERVE_STAMP_STAMP_WORKER_H_
#define TOOLS_WATERMARK_SERVE_STAMP_STAMP_WORKER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace wmtool {

// The argument that starts `watermark` as a worker of the stamping
// service: "watermark --stamp-worker MEMORY_BYTES", with its socket as
// descriptor 3 (kStampWorkerFd). Not a command of the command line.
inline constexpr char kStampWorkerArgument[] = "--stamp-worker";
inline constexpr int kStampWorkerFd = 3;

// The fields of a job (worker_protocol.h), as the service sends them.
inline constexpr char kJobDefinition[] = "definition";  // the file to read
inline constexpr char kJobBaseFolder[] = "base";  // its references' folder
inline constexpr char kJobName[] = "name";        // the definition's name
inline constexpr char kJobInput[] = "input";      // the document's file
inline constexpr char kJobType[] = "type";        // its declared type
inline constexpr char kJobOutput[] = "output";    // where the result goes
// Each reader variable as "option:NAME" (reader_variables.h), in order.
inline constexpr char kJobOptionPrefix[] = "option:";

// The fields of a reply.
inline constexpr char kReplyStatus[] = "status";  // one of the three below
inline constexpr char kReplyMessage[] = "message";
inline constexpr char kStatusDone[] = "done";  // the output is written
// The document (or a variable) could not be stamped: the requester's.
inline constexpr char kStatusRefused[] = "refused";
inline constexpr char kStatusFailed[] = "failed";  // the service's own fault

// The document types the service takes, as Content-Type names them.
inline constexpr const char* kStampTypes[] = {"application/pdf", "image/png",
                                              "image/jpeg"};

// Runs a worker on `args` (those after the program name, starting with
// kStampWorkerArgument): limits its address space to MEMORY_BYTES (0:
// none), then stamps each job read from kStampWorkerFd, one at a time,
// with the viewer opened for each and fonts and the heap kept between
// them, and replies to each. What the stamping writes to standard error is
// kept from it: the reply's message holds its last line. Returns the exit
// status when the service closes the socket.
int RunStampWorker(const std::vector<std::string>& args);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_STAMP_WORKER_H_
