// The SDL2 display device: the table of the back end's entries. SDL has no counterpart
// of the window clip (the renderer draws inside the window only), of the colour key, or
// of a cursor drawn into screen memory: those entries are empty.
#include "display/sdl/sdl_backend.h"

namespace zarn {

namespace {

DeviceClip* NoClip() { return nullptr; }
void NoClipBinding(DeviceClip*, DisplayWindow) {}
void NoScreenClip(DeviceClip*) {}
void NoClipRelease(DeviceClip*) {}

const DisplayDevice kSdlDevice = {
    .FindService = sdl::FindService,
    .OpenService = sdl::OpenService,
    .SetScreenUse = sdl::SetScreenUse,
    .SetScreenMode = sdl::SetScreenMode,
    .OpenScreenSurface = sdl::OpenScreenSurface,
    .CloseService = sdl::CloseService,
    .Stretching = sdl::Stretching,
    .ScreenSurface = sdl::ScreenSurface,
    .ScreenSurfaceOrigin = sdl::ScreenSurfaceOrigin,
    .ShowScreenRects = sdl::ShowScreenRects,
    .ReadScreen = sdl::ReadScreen,
    .SwitchScreenMode = sdl::SwitchScreenMode,
    .RestoreScreenMode = sdl::RestoreScreenMode,
    .CreateSurface = sdl::CreateSurface,
    .ReleaseSurface = sdl::ReleaseSurface,
    .SurfaceFormat = sdl::SurfaceFormat,
    .Lock = sdl::Lock,
    .Restore = sdl::Restore,
    .Unlock = sdl::Unlock,
    .BeginPresent = sdl::BeginPresent,
    .Blit = sdl::Blit,
    .FillScreen = sdl::FillScreen,
    .SetOverlay = sdl::SetOverlay,
    .EndPresent = sdl::EndPresent,
    .CreateWindowClip = NoClip,
    .BindWindowClip = NoClipBinding,
    .ClipScreen = NoScreenClip,
    .ReleaseWindowClip = NoClipRelease,
    .ScreenBitFields = sdl::ScreenBitFields,
    .CreateBitmap = sdl::CreateBitmap,
    .StretchBitmap = sdl::StretchBitmap,
    .DestroyBitmap = sdl::DestroyBitmap,
    .ReadWindow = sdl::ReadWindow,
    .WindowVisible = sdl::WindowVisible,
    // The cursor test finds no cursor drawn into screen memory.
    .HasMouse = nullptr,
    .CursorPosition = nullptr,
    .CursorSize = nullptr,
    .ShowCursor = nullptr,
    .WindowCursor = nullptr,
    .SetCursor = nullptr,
    .CreateProbe = nullptr,
    .ProbeFromScreen = nullptr,
    .ReadProbePixel = nullptr,
    .WriteProbePixel = nullptr,
    .DestroyProbe = nullptr,
    .DrawLayer = sdl::DrawLayer,
    .StyleName = sdl::StyleName,
};

}  // namespace

const DisplayDevice& PlatformDisplayDevice() { return kSdlDevice; }

}  // namespace zarn
