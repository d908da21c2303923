// vc_redist.x86.exe / vc_redist.x64.exe: records the run and marks the
// runtime of its architecture installed where the detector scripts look.
#include "winsim_win.h"

int main() {
  using namespace winsim;
  LogInvocation();
  const std::string exe = Lower(ExePath());
  const std::string arch = exe.find("x86") != std::string::npos ? "x86" : "x64";
  AppendState("vc_redist.log", arch);
  const std::wstring key = L"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\" + Widen(arch);
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return 1603;
  DWORD one = 1;
  RegSetValueExW(h, L"Installed", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);
  RegCloseKey(h);
  return 0;
}
