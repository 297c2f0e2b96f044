// JPEG decoding through libjpeg into premultiplied (opaque) RGBA8; damage of any kind fails.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "media/image_codecs.h"

namespace gm {
namespace detail {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr cinfo) {
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// libjpeg only warns about truncated or corrupt data and fills the gap with grey; such a file
// is broken, so warnings fail the decode too.
void jpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) jpegFail(cinfo);
}

// No C++ objects with destructors live in this frame between setjmp and a possible longjmp.
bool decodeJpegInto(const uint8_t* data, size_t size, PixelBuffer& img, char* why, size_t whyLen) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    std::snprintf(why, whyLen, "bad JPEG: %s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const long long w = cinfo.image_width, h = cinfo.image_height;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    std::snprintf(why, whyLen, "image of %lld x %lld pixels is too large", w, h);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  img.resize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = img.row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (cmyk) {
    // Adobe writes inverted CMYK; convert in place (4 bytes in, 4 bytes out).
    const bool inverted = cinfo.saw_Adobe_marker;
    uint8_t* p = img.rgba.data();
    for (size_t i = 0, n = img.rgba.size() / 4; i < n; ++i, p += 4) {
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
      }
      p[0] = static_cast<uint8_t>((c * k + 127) / 255);
      p[1] = static_cast<uint8_t>((m * k + 127) / 255);
      p[2] = static_cast<uint8_t>((y * k + 127) / 255);
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// No C++ objects with destructors live in this frame between setjmp and a possible longjmp.
bool readJpegHeader(const uint8_t* data, size_t size, long long& w, long long& h) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  w = cinfo.image_width;
  h = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

ImageLayout inspectJpeg(const uint8_t* data, size_t size) {
  ImageLayout l;
  long long w = 0, h = 0;
  std::string why;
  if (isJpegSignature(data, size) && readJpegHeader(data, size, w, h) && imageSizeAllowed(w, h, why)) {
    l.width = static_cast<int>(w);
    l.height = static_cast<int>(h);
    l.sound = true;
  }
  return l;
}

bool isJpegSignature(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool decodeJpeg(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  PixelBuffer img;
  char why[JMSG_LENGTH_MAX + 64];
  if (!decodeJpegInto(data, size, img, why, sizeof why)) {
    error = why;
    return false;
  }
  out = std::move(img);
  return true;
}

}  // namespace detail
}  // namespace gm
