// The built mzprobe.exe's manifest, as Windows reads it when the tool starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/windows/run_tool.h"

namespace {

// Loads the manifest embedded in the built tool as an activation context, without running the
// tool, and expects its longPathAware setting to read "true".
TEST(ToolManifest, DeclaresThatTheToolOpensLongPaths) {
  const std::wstring tool = tool_path().wstring();
  ACTCTXW request{};
  request.cbSize = sizeof request;
  // Marks lpResourceName as filled in, so the manifest comes from that resource of the file
  // lpSource names.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = tool.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
  const HANDLE context = ::CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE)
      << "no manifest Windows can read, error " << ::GetLastError();
  // Room for "true" and its terminating null.
  wchar_t value[16] = {};
  SIZE_T length = 0;
  const BOOL found =
      ::QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                             L"longPathAware", value, 16, &length);
  ::ReleaseActCtx(context);
  ASSERT_NE(found, 0) << "error " << ::GetLastError();
  EXPECT_EQ(std::wstring(value), L"true");
}

}  // namespace
