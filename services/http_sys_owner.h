#pragma once
// A port held by "System" on Windows is held by the kernel's HTTP service
// (http.sys) for the programs registered with it: IIS, the Web Deployment
// Agent, Reporting Services, BranchCache. Telling the user "System" gives
// them nothing to stop; the registrations behind it, read from
// "netsh http show servicestate view=requestq", do.
#include <cstdint>
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

// One request queue of netsh's request-queue view: its name (empty when
// unnamed), the process that created it for others (IIS's activation
// service; 0 when none), the processes attached to it, its URLs.
struct RequestQueue {
  std::string name;
  uint32_t controllerPid = 0;
  std::vector<uint32_t> pids;
  std::vector<std::string> urls;
};

// The queues in netsh's output. The layout decides (a queue begins at an
// unindented "label: value" line; a process is an indented line of digits; a
// URL begins with http:// or https://), so a translated Windows reads the
// same; the controller is found by its English label only.
std::vector<RequestQueue> ParseRequestQueues(const std::vector<std::string>& lines);

// The port a registered URL listens on ("HTTP://+:80/X/" → 80; the scheme's
// own when it names none); -1 when the text is no such URL.
int RegisteredUrlPort(const std::string& url);

// Who is behind a queue on the port: a service when its URLs or its
// controller tell which one (`service` its name for "net stop", `title`
// what Services shows), else only its processes.
struct HttpRegistration {
  std::string service;
  std::string title;
  std::vector<uint32_t> pids;
};
std::vector<HttpRegistration> RegistrationsOnPort(const std::vector<RequestQueue>& queues,
                                                  int port);
// "W3SVC (World Wide Web Publishing Service, pid 1234), pid 5678".
std::string DescribeRegistrations(const std::vector<HttpRegistration>& registrations);

// The lines after "port N is in use by: System (pid 4)": who registered the
// port and, with `advise`, what to stop. Runs netsh; never throws.
void ExplainSystemPortOwner(Runtime& rt, int port, bool advise = true);

}  // namespace qx
