/*
 * Chooses the reader for an input by its content, not its file extension. Standard input goes
 * straight to the Y4M reader and a folder to the PNG reader; another name is opened and judged by
 * its first nine bytes. A Y4M reader takes over the open handle, while a PNG's handle is closed
 * here and its reader gets the name.
 */
#include "tools/media/video_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "platform/file.h"
#include "tools/common/file_names.h"
#include "tools/media/y4m_reader.h"
#ifdef ZARN_HAVE_PNG
#include "tools/media/png_sequence_reader.h"
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zarn::tools {

std::unique_ptr<VideoInput> OpenVideoInput(const std::string& name, std::string* error, bool asAlpha) {
  if (name == "-") {
#ifdef _WIN32
    // Text mode on Windows turns CR LF into LF and takes byte 0x1A as the end, which would corrupt
    // binary pictures.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    auto reader = std::make_unique<Y4mReader>();
    if (!reader->Open(stdin, "standard input", true, error)) return nullptr;
    return reader;
  }
  const bool folder = platform::IsDirectory(name.c_str());
  std::FILE* file = folder ? nullptr : platform::OpenStdioFile(name.c_str(), "rb");
  if (!folder && !file) {
    *error = "cannot read '" + name + "': " + std::strerror(errno) + ".";
    return nullptr;
  }
  // The signature is read once and handed on: a pipe cannot go back to read it again.
  char signature[9] = {};
  const std::size_t got = file ? std::fread(signature, 1, sizeof signature, file) : 0;
  if (file && got == sizeof signature && std::memcmp(signature, "YUV4MPEG2", 9) == 0) {
    auto reader = std::make_unique<Y4mReader>();
    if (!reader->Open(file, name, false, error, got)) return nullptr;
    return reader;
  }
  if (file) std::fclose(file);
  const bool png = folder || (got >= 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0);
  std::error_code code;
  // The PNG reader starts again from the name, so the signature bytes consumed here must still be
  // there to read: true of a regular file, not of a pipe.
  if (!png || (!folder && !std::filesystem::is_regular_file(PathOf(name), code))) {
    *error = "'" + name + "' is neither a YUV4MPEG2 stream nor a PNG picture" +
             (png ? " file (PNG pictures are read from files, not from a pipe)." : ".");
    return nullptr;
  }
#ifdef ZARN_HAVE_PNG
  auto reader = std::make_unique<PngSequenceReader>();
  if (!reader->Open(name, asAlpha, error)) return nullptr;
  return reader;
#else
  (void)asAlpha;
  *error = "'" + name + "': PNG input is not available in this build (it is built without libpng, as the " +
           "Windows build always is); convert the pictures to a YUV4MPEG2 stream.";
  return nullptr;
#endif
}

}  // namespace zarn::tools
