// The Windows display device: the table of the back end's entries.
#include "display/win32/win32_backend.h"

namespace zarn {

namespace {

// Binds the system-independent DisplayDevice table to the Windows back end, so that callers reach
// DirectDraw and GDI through function pointers alone. The table itself holds no state: the entries
// share what the back end keeps, as when CloseService drops the copies that DrawLayer made. Three
// entries are null because Windows needs no such step or name, and a caller has to test them
// before calling, as GetBlitStyleName does with StyleName. The designated initialisers must stay
// in the order in which DisplayDevice declares its members, or the table does not compile.
const DisplayDevice kWin32Device = {
    .FindService = win32::FindService,
    .OpenService = win32::OpenService,
    .SetScreenUse = win32::SetScreenUse,
    .SetScreenMode = win32::SetScreenMode,
    .OpenScreenSurface = win32::OpenScreenSurface,
    .CloseService = win32::CloseService,
    .Stretching = win32::Stretching,
    .ScreenSurface = win32::ScreenSurface,
    .ScreenSurfaceOrigin = win32::ScreenSurfaceOrigin,
    .ShowScreenRects = nullptr,  // the primary surface is the screen
    .ReadScreen = win32::ReadScreen,
    .SwitchScreenMode = win32::SwitchScreenMode,
    .RestoreScreenMode = win32::RestoreScreenMode,
    .CreateSurface = win32::CreateSurface,
    .ReleaseSurface = win32::ReleaseSurface,
    .SurfaceFormat = win32::SurfaceFormat,
    .Lock = win32::Lock,
    .Restore = win32::Restore,
    .Unlock = win32::Unlock,
    .BeginPresent = nullptr,  // blits change only their rectangles of the screen
    .Blit = win32::Blit,
    .FillScreen = win32::FillScreen,
    .SetOverlay = win32::SetOverlay,
    .EndPresent = win32::EndPresent,
    .CreateWindowClip = win32::CreateWindowClip,
    .BindWindowClip = win32::BindWindowClip,
    .ClipScreen = win32::ClipScreen,
    .ReleaseWindowClip = win32::ReleaseWindowClip,
    .ScreenBitFields = win32::ScreenBitFields,
    .CreateBitmap = win32::CreateBitmap,
    .StretchBitmap = win32::StretchBitmap,
    .DestroyBitmap = win32::DestroyBitmap,
    .ReadWindow = win32::ReadWindow,
    .WindowVisible = win32::WindowVisible,
    .HasMouse = win32::HasMouse,
    .CursorPosition = win32::CursorPosition,
    .CursorSize = win32::CursorSize,
    .ShowCursor = win32::ShowCursorRequest,
    .WindowCursor = win32::WindowCursor,
    .SetCursor = win32::SetCursorTo,
    .CreateProbe = win32::CreateProbe,
    .ProbeFromScreen = win32::ProbeFromScreen,
    .ReadProbePixel = win32::ReadProbePixel,
    .WriteProbePixel = win32::WriteProbePixel,
    .DestroyProbe = win32::DestroyProbe,
    .DrawLayer = win32::DrawLayer,
    .StyleName = nullptr,  // the styles are the DirectDraw and GDI ones they are named for
};

}  // namespace

// Hands out the one constant table by reference, so the result stays valid for the whole run and
// nobody has to release it.
const DisplayDevice& PlatformDisplayDevice() { return kWin32Device; }

}  // namespace zarn
