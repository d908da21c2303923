// acl_dump.exe PATH: one line per entry of the file's access list ("ALLOW
// NAME" or "DENY NAME", the account by name, or its SID when it has none).
// The flow suite reads it: Wine has no icacls.
#include "winsim_win.h"
// After windows.h and winsock2.h, in the order they need.
#include <aclapi.h>
#include <sddl.h>

int main() {
  using namespace winsim;
  const auto args = Args();
  if (args.size() != 2) {
    Err("usage: acl_dump PATH\r\n");
    return 2;
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD rc =
      GetNamedSecurityInfoW(Widen(args[1]).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) {
    Err("acl_dump: GetNamedSecurityInfo failed " + std::to_string(rc) + "\r\n");
    return 1;
  }
  if (dacl == nullptr) Out("NULL DACL\r\n");
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    PSID sid = nullptr;
    std::string kind;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      kind = "ALLOW";
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      sid = &static_cast<ACCESS_DENIED_ACE*>(ace)->SidStart;
      kind = "DENY";
    } else {
      Out("OTHER\r\n");
      continue;
    }
    wchar_t name[256], domain[256];
    DWORD nn = 256, dn = 256;
    SID_NAME_USE use;
    std::string who;
    if (LookupAccountSidW(nullptr, sid, name, &nn, domain, &dn, &use)) {
      who = (dn ? Narrow(domain) + "\\" : "") + Narrow(name);
    }
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
      who += (who.empty() ? "" : " ") + Narrow(text);
      LocalFree(text);
    }
    Out(kind + " " + who + "\r\n");
  }
  LocalFree(sd);
  return 0;
}
