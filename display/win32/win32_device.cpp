// The Windows display device: the table of the back end's entries.
#include "display/win32/win32_backend.h"

namespace zarn {

namespace {

const DisplayDevice kWin32Device = {
    win32::FindLibrary,
    win32::CreateObject,
    win32::SetCooperation,
    win32::SetMode,
    win32::CreatePrimary,
    win32::ReleaseObject,
    win32::FxCaps,
    win32::Primary,
    win32::PrimaryOrigin,
    nullptr,  // ShowPrimary: the primary surface is the screen
    win32::ReadScreen,
    win32::ChangeSettings,
    win32::RestoreSettings,
    win32::CreateSurface,
    win32::ReleaseSurface,
    win32::SurfaceFormat,
    win32::Lock,
    win32::Restore,
    win32::Unlock,
    nullptr,  // BeginPresent: blits change only their rectangles of the screen
    win32::Blit,
    win32::FillPrimary,
    win32::UpdateOverlay,
    win32::EndPresent,
    win32::CreateClipper,
    win32::BindClipper,
    win32::SetPrimaryClipper,
    win32::ReleaseClipper,
    win32::ProbeBitFields,
    win32::CreateDib,
    win32::StretchDib,
    win32::DestroyDib,
    win32::ReadWindow,
    win32::WindowVisible,
    win32::HasMouse,
    win32::CursorPosition,
    win32::CursorSize,
    win32::ShowCursorRequest,
    win32::WindowCursor,
    win32::SetCursorTo,
    win32::CreateProbe,
    win32::ProbeFromScreen,
    win32::ReadProbePixel,
    win32::WriteProbePixel,
    win32::DestroyProbe,
};

}  // namespace

const DisplayDevice& PlatformDisplayDevice() { return kWin32Device; }

}  // namespace zarn
