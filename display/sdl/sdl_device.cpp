// The SDL2 display device: the table of the back end's entries. SDL has no counterpart
// of the clipper (the renderer draws inside the window only), of the colour key, or of
// a cursor drawn into screen memory: those entries are empty.
#include "display/sdl/sdl_backend.h"

namespace zarn {

namespace {

DeviceClipper* NoClipper() { return nullptr; }
void NoClipperBinding(DeviceClipper*, DisplayWindow) {}
void NoPrimaryClipper(DeviceClipper*) {}
void NoClipperRelease(DeviceClipper*) {}

const DisplayDevice kSdlDevice = {
    sdl::FindLibrary,
    sdl::CreateObject,
    sdl::SetCooperation,
    sdl::SetMode,
    sdl::CreatePrimary,
    sdl::ReleaseObject,
    sdl::FxCaps,
    sdl::Primary,
    sdl::PrimaryOrigin,
    sdl::ShowPrimary,
    sdl::ReadScreen,
    sdl::ChangeSettings,
    sdl::RestoreSettings,
    sdl::CreateSurface,
    sdl::ReleaseSurface,
    sdl::SurfaceFormat,
    sdl::Lock,
    sdl::Restore,
    sdl::Unlock,
    sdl::BeginPresent,
    sdl::Blit,
    sdl::FillPrimary,
    sdl::UpdateOverlay,
    sdl::EndPresent,
    NoClipper,
    NoClipperBinding,
    NoPrimaryClipper,
    NoClipperRelease,
    sdl::ProbeBitFields,
    sdl::CreateDib,
    sdl::StretchDib,
    sdl::DestroyDib,
    sdl::ReadWindow,
    sdl::WindowVisible,
    nullptr,  // HasMouse: the cursor test finds no cursor drawn into screen memory
    nullptr,  // CursorPosition
    nullptr,  // CursorSize
    nullptr,  // ShowCursor
    nullptr,  // WindowCursor
    nullptr,  // SetCursor
    nullptr,  // CreateProbe
    nullptr,  // ProbeFromScreen
    nullptr,  // ReadProbePixel
    nullptr,  // WriteProbePixel
    nullptr,  // DestroyProbe
};

}  // namespace

const DisplayDevice& PlatformDisplayDevice() { return kSdlDevice; }

}  // namespace zarn
