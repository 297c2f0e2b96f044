// Exercises each library of a deps.sh prefix once: a PNG and a JPEG written and read back, zlib
// and libdeflate reading each other's streams, a glyph rendered by FreeType, an XML document
// parsed. Prints one line per library; exits 1 on the first that misbehaves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>
#include <pugixml.hpp>
#include <zlib.h>

namespace {
// Runs five checks one after another, each pushing a small made-up input through one or two
// libraries and comparing what comes back. Within a check, ok is mostly chained with &&, so a
// failed step skips the ones that depend on it. The result ends in check(), which prints a line
// and raises the shared failure count. A counted failure does not stop the run: main goes on to
// the next check and turns the count into the exit status at the end.
int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++failures;
}

// A small picture whose every pixel differs from its neighbours.
std::vector<unsigned char> picture(int w, int h, int channels) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * channels);
  // Byte 7, for example, is (259 + 1) & 0xff = 4.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xff);
  return px;
}

void checkPng() {
  const int w = 7, h = 5;
  std::vector<unsigned char> px = picture(w, h, 4);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only works out the size needed; the second call writes the file
  // into a buffer of that size.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr) && size > 0;
  std::vector<unsigned char> file(size);
  ok = ok && png_image_write_to_memory(&image, file.data(), &size, 0, px.data(), 0, nullptr);
  png_image back{};
  back.version = PNG_IMAGE_VERSION;
  ok = ok && png_image_begin_read_from_memory(&back, file.data(), size);
  // Set after the header is read, because that read fills in format from the file, and
  // PNG_IMAGE_SIZE depends on it: 7 * 5 * 4 = 140 bytes.
  back.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> read(PNG_IMAGE_SIZE(back));
  ok = ok && back.width == static_cast<unsigned>(w) && back.height == static_cast<unsigned>(h) &&
       png_image_finish_read(&back, nullptr, read.data(), 0, nullptr) && read == px;
  check(ok, "libpng " PNG_LIBPNG_VER_STRING ": RGBA picture written and read back unchanged");
}

void checkJpeg() {
  const int w = 16, h = 16;
  std::vector<unsigned char> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<unsigned char>(x * 8 + y * 4);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard error manager prints a message and exits the process on a fatal error, so the
  // libjpeg calls here have no results to test.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* file = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates the output itself. The caller owns it and frees it only
  // after decompression, which reads from it in place.
  jpeg_mem_dest(&c, &file, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // Needs in_color_space already set, and resets the quality, so it has to come between the two.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &px[c.next_scanline * w];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file, size);
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  bool ok = d.output_width == static_cast<unsigned>(w) && d.output_height == static_cast<unsigned>(h) &&
            d.output_components == 1;
  std::vector<unsigned char> read(w * h);
  // Gated by ok because the buffer holds exactly w * h bytes; a picture of another size could run
  // past it.
  while (ok && d.output_scanline < d.output_height) {
    JSAMPROW row = &read[d.output_scanline * w];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::free(file);
  int worst = 0;
  for (int i = 0; i < w * h; ++i) worst = std::max(worst, std::abs(int(read[i]) - int(px[i])));
  // JPEG is lossy even at quality 100, hence a tolerance instead of equality.
  check(ok && worst <= 3, "libjpeg: grey gradient at quality 100 comes back within 3 levels");
}

void checkZlibAndDeflate() {
  std::string text;
  // The numbers repeat every 97 lines, so the text shrinks well, which the dsize < text.size()
  // test relies on.
  for (int i = 0; i < 2000; ++i) text += "glimmora " + std::to_string(i * i % 97) + "\n";
  // zlib writes, libdeflate reads.
  uLongf zsize = compressBound(text.size());
  std::vector<unsigned char> z(zsize);
  // zsize goes in as the buffer's capacity and comes out as the stream's length.
  bool ok = compress2(z.data(), &zsize, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9) == Z_OK;
  std::string back(text.size(), '\0');
  libdeflate_decompressor* dec = libdeflate_alloc_decompressor();
  size_t got = 0;
  ok = ok && libdeflate_zlib_decompress(dec, z.data(), zsize, &back[0], back.size(), &got) == LIBDEFLATE_SUCCESS &&
       got == text.size() && back == text;
  libdeflate_free_decompressor(dec);
  // libdeflate writes, zlib reads.
  libdeflate_compressor* enc = libdeflate_alloc_compressor(6);
  std::vector<unsigned char> d(libdeflate_zlib_compress_bound(enc, text.size()));
  size_t dsize = libdeflate_zlib_compress(enc, text.data(), text.size(), d.data(), d.size());
  libdeflate_free_compressor(enc);
  std::string again(text.size(), '\0');
  // A short result would leave NUL bytes in again, so comparing it with text also covers the
  // length.
  uLongf asize = again.size();
  ok = ok && dsize > 0 && dsize < text.size() &&
       uncompress(reinterpret_cast<Bytef*>(&again[0]), &asize, d.data(), dsize) == Z_OK && again == text;
  check(ok, "zlib " ZLIB_VERSION " and libdeflate " LIBDEFLATE_VERSION_STRING ": each reads the other's stream");
}

void checkFreetype(const char* font) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // FreeType returns 0 for success; width 0 means the same as the height.
  bool ok = FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, font, 0, &face) == 0 &&
            FT_Set_Pixel_Sizes(face, 0, 32) == 0 && FT_Load_Char(face, 'g', FT_LOAD_RENDER) == 0;
  long inked = 0;
  if (ok) {
    const FT_Bitmap& b = face->glyph->bitmap;
    // Rows are pitch bytes apart, which can be more than width.
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) inked += b.buffer[y * b.pitch + x] > 128;
    // The upper bound rejects a solid block, the lower one an empty glyph.
    ok = b.width > 8 && b.rows > 8 && inked > 20 && inked < long(b.width * b.rows);
  }
  // The face belongs to the library, so it goes first.
  if (face) FT_Done_Face(face);
  if (lib) FT_Done_FreeType(lib);
  check(ok, "FreeType: a 32 px 'g' rendered with ink in it");
}

void checkPugixml() {
  pugi::xml_document doc;
  const char* text = "<plist><dict><key>duration</key><real>-1.5</real></dict></plist>";
  bool ok = doc.load_string(text);
  // The broken document is loaded last, since loading discards the tree the earlier tests read.
  // -1.5 is exact in binary, so == is reliable.
  ok = ok && std::string(doc.select_node("/plist/dict/key").node().text().get()) == "duration" &&
       doc.child("plist").child("dict").child("real").text().as_double() == -1.5 &&
       !doc.load_string("<plist><dict></plist>");
  check(ok, "pugixml: a document parsed, a broken one refused");
}
}  // namespace

int main(int argc, char** argv) {
  // Status 2 keeps wrong usage apart from a failed check, which gives 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_deps FONT\n");
    return 2;
  }
  checkPng();
  checkJpeg();
  checkZlibAndDeflate();
  checkFreetype(argv[1]);
  checkPugixml();
  return failures == 0 ? 0 : 1;
}
