#include "link_win32.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "system.h"

namespace shortcut {
namespace {

// The longest argument text a link is read with.
constexpr int kArgumentsRoom = 32768;

// "what: HRESULT 0x80070002", for a failure of the shell's interface.
[[noreturn]] void Refuse(const std::string& what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  throw Refusal(what + ": HRESULT " + code);
}

// COM for this thread while a link is made or read.
class Com {
 public:
  Com() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~Com() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

 private:
  HRESULT hr_;
};

// A shell link object and its file interface, released at the end.
class LinkObject {
 public:
  explicit LinkObject(const std::string& what) {
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link_));
    if (SUCCEEDED(hr)) hr = link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_));
    if (FAILED(hr)) Refuse(what + ": the shell's link object is not there", hr);
  }
  ~LinkObject() {
    if (file_ != nullptr) file_->Release();
    if (link_ != nullptr) link_->Release();
  }
  LinkObject(const LinkObject&) = delete;
  LinkObject& operator=(const LinkObject&) = delete;
  IShellLinkW* operator->() const { return link_; }
  IPersistFile* File() const { return file_; }

 private:
  IShellLinkW* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

// The words of an argument text, as CommandLineToArgvW (and the C
// runtime) split them after a program's name.
std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words;
  if (text.find_first_not_of(L" \t") == std::wstring::npos) return words;
  int n = 0;
  wchar_t** argv = CommandLineToArgvW((L"x " + text).c_str(), &n);
  if (argv == nullptr) return words;
  for (int i = 1; i < n; ++i) words.emplace_back(argv[i]);
  LocalFree(argv);
  return words;
}

}  // namespace

Link ReadLink(const std::wstring& path) {
  const std::string shown = launch::Utf8(path);
  Com com;
  LinkObject shell(shown);
  HRESULT hr = shell.File()->Load(path.c_str(), STGM_READ);
  if (FAILED(hr)) Refuse(shown + ": cannot read it as a shell link", hr);
  Link link;
  std::wstring text(kArgumentsRoom, L'\0');
  int index = 0;
  const auto take = [&]() {
    std::wstring got(text, 0, text.find(L'\0'));
    text.assign(kArgumentsRoom, L'\0');
    return got;
  };
  // The target from the link's item list, which keeps its name in UTF-16
  // (Wine's GetPath goes through the ANSI code page); else as GetPath says.
  PIDLIST_ABSOLUTE item = nullptr;
  if (SUCCEEDED(shell->GetIDList(&item)) && item != nullptr) {
    if (SHGetPathFromIDListEx(item, &text[0], kArgumentsRoom, GPFIDL_DEFAULT)) link.target = take();
    CoTaskMemFree(item);
  }
  if (link.target.empty() && SUCCEEDED(shell->GetPath(&text[0], kArgumentsRoom, nullptr, 0))) link.target = take();
  if (link.target.empty()) throw Refusal(shown + ": a shell link that starts no file (a folder or a system object)");
  const std::wstring file = link.target.substr(link.target.find_last_of(L"\\/") + 1);
  if (lstrcmpiW(file.c_str(), kLauncher) == 0 || lstrcmpiW(file.c_str(), L"mirelo.exe") == 0)
    throw Refusal(shown + ": a shortcut through mirelo already; give the program that it starts");
  if (SUCCEEDED(shell->GetArguments(&text[0], kArgumentsRoom))) link.args = Words(take());
  if (SUCCEEDED(shell->GetWorkingDirectory(&text[0], kArgumentsRoom))) link.folder = take();
  if (SUCCEEDED(shell->GetIconLocation(&text[0], kArgumentsRoom, &index))) link.icon = take();
  link.icon_index = link.icon.empty() ? 0 : index;
  if (link.icon.empty()) link.icon = link.target;
  return link;
}

void WriteLink(const Link& link, const std::wstring& path, bool replace) {
  const std::string shown = launch::Utf8(path);
  if (!replace && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    AlreadyThere(shown);
  Com com;
  LinkObject shell(shown);
  HRESULT hr = shell->SetPath(link.target.c_str());
  if (SUCCEEDED(hr)) hr = shell->SetArguments(launch::ArgumentLine(link.args).c_str());
  if (SUCCEEDED(hr)) hr = shell->SetWorkingDirectory(link.folder.c_str());
  if (SUCCEEDED(hr)) hr = shell->SetIconLocation(link.icon.c_str(), link.icon_index);
  if (FAILED(hr)) Refuse(shown + ": the shell's link object refuses it", hr);
  const std::wstring temp = path + L".mirelo-" + std::to_wstring(GetCurrentProcessId());
  hr = shell.File()->Save(temp.c_str(), TRUE);
  if (FAILED(hr)) {
    DeleteFileW(temp.c_str());
    Refuse("cannot write " + shown, hr);
  }
  if (!MoveFileExW(temp.c_str(), path.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    const DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
      AlreadyThere(shown);
    SetLastError(error);
    try {
      launch::Fail("cannot write " + shown);
    } catch (const launch::Failure& f) {
      throw Refusal(f.what());
    }
  }
}

std::wstring LinkFolder(Place place) {
  wchar_t* folder = nullptr;
  const HRESULT hr =
      SHGetKnownFolderPath(place == Place::kDesktop ? FOLDERID_Desktop : FOLDERID_Programs, 0, nullptr, &folder);
  if (FAILED(hr) || folder == nullptr) {
    CoTaskMemFree(folder);
    Refuse(place == Place::kDesktop ? "no Desktop folder" : "no Programs folder of the Start menu", hr);
  }
  std::wstring path(folder);
  CoTaskMemFree(folder);
  return path;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD got = n == 0 ? 0 : GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
  if (got == 0 || got >= n) throw Refusal(launch::Utf8(path) + ": cannot make it a full path");
  full.resize(got);
  return full;
}

std::wstring ExistingFile(const std::wstring& path) {
  std::wstring full = FullPath(path);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw Refusal(launch::Utf8(path) + ": no such file");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Refusal(launch::Utf8(path) + ": a folder, not a program");
  return full;
}

void StartIn(const std::wstring& folder) {
  if (!folder.empty() && !SetCurrentDirectoryW(folder.c_str()))
    throw Refusal(launch::Utf8(folder) + ": cannot start in this folder, the link's own");
}

}  // namespace shortcut
