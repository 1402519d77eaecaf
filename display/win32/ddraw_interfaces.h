// The few DirectDraw objects, records and methods the display buffer uses, declared
// here as the library exposes them (COM objects whose first member points at a table
// of methods). Only the methods we call are named; the others keep their places.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace zarn::win32 {

struct DdObject;
struct DdSurface;
struct DdClipper;

struct DdColourKey {
  DWORD low, high;
};

struct DdPixelFormat {
  DWORD size;  // 32
  DWORD flags;
  DWORD fourCC;
  DWORD rgbBitCount;
  DWORD redMask, greenMask, blueMask, alphaMask;
};

struct DdSurfaceDescription {
  DWORD size;  // 108
  DWORD flags;
  DWORD height;
  DWORD width;
  LONG pitch;
  DWORD backBufferCount;
  DWORD refreshRate;
  DWORD alphaBitDepth;
  DWORD reserved;
  void* surface;
  DdColourKey destOverlayKey, destBlitKey, sourceOverlayKey, sourceBlitKey;
  DdPixelFormat pixelFormat;
  DWORD caps;
};

// Blit effects: only the size and the fill colour are used.
struct DdBlitEffects {
  DWORD size;  // 100
  DWORD unused[19];
  DWORD fillColour;
  DdColourKey destKey, sourceKey;
};

// Overlay effects: only the size and the destination key are used.
struct DdOverlayEffects {
  DWORD size;  // 56
  DWORD unused[7];
  DdColourKey destKey, sourceKey;
  DWORD effects;
  DWORD flags;
};

struct DdObjectMethods {
  void* queryInterface;
  void* addRef;
  ULONG(__stdcall* Release)(DdObject*);
  void* compact;
  HRESULT(__stdcall* CreateClipper)(DdObject*, DWORD, DdClipper**, void*);
  void* createPalette;
  HRESULT(__stdcall* CreateSurface)(DdObject*, DdSurfaceDescription*, DdSurface**, void*);
  void* duplicateToFlip[4];  // duplicate, enumerate modes, enumerate surfaces, flip to GDI
  HRESULT(__stdcall* GetCaps)(DdObject*, void* driverCaps, void* emulationCaps);
  void* displayModeToRestore[8];  // display mode ... restore display mode
  HRESULT(__stdcall* SetCooperativeLevel)(DdObject*, HWND, DWORD);
  HRESULT(__stdcall* SetDisplayMode)(DdObject*, DWORD, DWORD, DWORD);
  void* waitForVerticalBlank;
};

struct DdSurfaceMethods {
  void* queryInterface;
  void* addRef;
  ULONG(__stdcall* Release)(DdSurface*);
  void* addAttachedSurface;
  void* addOverlayDirtyRect;
  HRESULT(__stdcall* Blt)(DdSurface*, RECT* to, DdSurface* source, RECT* from, DWORD flags, DdBlitEffects*);
  void* batchToPalette[15];  // batch blit ... get palette
  HRESULT(__stdcall* GetPixelFormat)(DdSurface*, DdPixelFormat*);
  void* getSurfaceDescription;
  void* initialize;
  void* isLost;
  HRESULT(__stdcall* Lock)(DdSurface*, RECT*, DdSurfaceDescription*, DWORD, HANDLE);
  void* releaseDC;
  HRESULT(__stdcall* Restore)(DdSurface*);
  HRESULT(__stdcall* SetClipper)(DdSurface*, DdClipper*);
  void* keyToPalette[3];  // colour key, overlay position, palette
  HRESULT(__stdcall* Unlock)(DdSurface*, void*);
  HRESULT(__stdcall* UpdateOverlay)(DdSurface*, RECT* from, DdSurface* primary, RECT* to, DWORD flags,
                                    DdOverlayEffects*);
  void* updateOverlayDisplay;
  void* updateOverlayZOrder;
};

struct DdClipperMethods {
  void* queryInterface;
  void* addRef;
  ULONG(__stdcall* Release)(DdClipper*);
  void* clipListToSetList[5];  // clip list, window, initialize, list changed, set list
  HRESULT(__stdcall* SetHWnd)(DdClipper*, DWORD, HWND);
};

struct DdObject {
  const DdObjectMethods* methods;
};
struct DdSurface {
  const DdSurfaceMethods* methods;
};
struct DdClipper {
  const DdClipperMethods* methods;
};

using DirectDrawCreateFn = HRESULT(__stdcall*)(GUID*, DdObject**, void*);

static_assert(sizeof(DdPixelFormat) == 32);
static_assert(sizeof(DdBlitEffects) == 100);
static_assert(sizeof(DdOverlayEffects) == 56);
static_assert(sizeof(void*) != 4 || sizeof(DdSurfaceDescription) == 108);
static_assert(offsetof(DdObjectMethods, SetCooperativeLevel) == 20 * sizeof(void*));
static_assert(offsetof(DdSurfaceMethods, GetPixelFormat) == 21 * sizeof(void*));
static_assert(offsetof(DdSurfaceMethods, Lock) == 25 * sizeof(void*));
static_assert(offsetof(DdSurfaceMethods, UpdateOverlay) == 33 * sizeof(void*));
static_assert(offsetof(DdClipperMethods, SetHWnd) == 8 * sizeof(void*));

// Flags and codes.
inline constexpr DWORD kCooperateNormal = 0x8;
inline constexpr DWORD kCooperateExclusiveFullScreen = 0x10 | 0x1;
inline constexpr DWORD kDescribeCaps = 0x1, kDescribeHeight = 0x2, kDescribeWidth = 0x4, kDescribePixelFormat = 0x1000;
inline constexpr DWORD kCapsPrimary = 0x200, kCapsOffscreenPlain = 0x40, kCapsOverlay = 0x80;
inline constexpr DWORD kCapsVideoMemory = 0x4000, kCapsSystemMemory = 0x800;
inline constexpr DWORD kOverlayShow = 0x4000, kOverlayHide = 0x200, kOverlayKeyOverride = 0x800;
inline constexpr DWORD kPixelAlpha = 0x1, kPixelFourCC = 0x4, kPixelPalette8 = 0x20, kPixelRgb = 0x40;
inline constexpr DWORD kLockWait = 0x1;
inline constexpr DWORD kBlitWait = 0x1000000, kBlitColourFill = 0x400;
inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kSurfaceLost = static_cast<HRESULT>(0x887601C2u);

}  // namespace zarn::win32
