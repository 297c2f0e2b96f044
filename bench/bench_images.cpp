// Image codecs against their references in one run: the asset pack decoded by libpng and by the
// engine's decoder (pixels compared), screenshots encoded by libpng and by the engine's encoder
// (sizes, times, pixels read back), and the encoder's filter and level choices.
//
//   bench_images decode [DIR] [ROUNDS]    every PNG in DIR (default: the built asset pack)
//   bench_images encode DIR [ROUNDS]      every PNG in DIR taken as a screenshot to re-encode
//   bench_images choices DIR              each row filter at each libdeflate level, one round
//   bench_images pool [WORKERS] [ROUNDS]  the asset pack through the decoding pool, 0 to WORKERS
//
// Times are the median round; run it pinned to one core (taskset -c N).
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glimmora/texture.h"
#include "media/image_codecs.h"
#include "media/image_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole compressed file is held in memory, so the timed sections below measure the codecs and
// not the disk. The name is the bare directory entry, without its folder.
struct File {
  std::string name;
  std::vector<uint8_t> bytes;
};

// A folder that cannot be opened gives the same empty list as one without PNG files, so callers
// test only for empty. Subfolders are not descended into, and the suffix match is case-sensitive.
std::vector<File> pngsIn(const std::string& dir) {
  std::vector<File> files;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return files;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The length test comes first because size() - 4 would wrap around for shorter names. It also
    // asks for at least one character before the suffix: "a.png" passes, ".png" does not.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    std::ifstream in(dir + "/" + name, std::ios::binary);
    files.push_back(File{name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  ::closedir(d);
  // readdir promises no order; sorting makes runs list and process the same files in the same
  // sequence.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
  return files;
}

// Takes its own copy, so sorting leaves the caller's samples in the order measured. With an even
// count the upper middle value is returned, not an average: 1, 2, 3, 4 gives index 2, which is 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs fn exactly once and drops its return value, so the work has to leave its results through
// captured references.
template <class Fn>
double timeMs(Fn&& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An untimed first pass compares pixels and adds up sizes; the timed rounds after it only decode.
// One sample is the whole pack, and a single differing file makes the exit status 1.
int decode(const std::string& dir, int rounds) {
  const std::vector<File> files = pngsIn(dir);
  if (files.empty()) {
    std::fprintf(stderr, "no PNG files in %s\n", dir.c_str());
    return 1;
  }
  size_t compressed = 0, decoded = 0;
  int differ = 0, fastDeclined = 0;
  for (const File& f : files) {
    compressed += f.bytes.size();
    gm::PixelBuffer ref, fast;
    std::string error;
    const bool okRef = gm::detail::decodePngReference(f.bytes.data(), f.bytes.size(), ref, error);
    // Only whether the fast path accepts the file matters here. The pixels compared below come
    // from decodePng, the same call that is timed later.
    if (!gm::detail::decodePngFast(f.bytes.data(), f.bytes.size(), fast)) ++fastDeclined;
    gm::PixelBuffer both;
    const bool ok = gm::detail::decodePng(f.bytes.data(), f.bytes.size(), both, error);
    // Success is compared as well as pixels, so a file that both decoders reject with equal
    // buffers does not count as a difference.
    if (ok != okRef || both.width != ref.width || both.height != ref.height || both.rgba != ref.rgba) {
      ++differ;
      std::printf("  differs: %s\n", f.name.c_str());
    }
    decoded += ref.rgba.size();
  }
  std::vector<double> refMs, fastMs;
  for (int r = 0; r < rounds; ++r) {
    // Both decoders run in every round, so a slow spell of the machine tends to touch both. The
    // output buffer is created inside the loop, which puts its allocation into both timings alike.
    refMs.push_back(timeMs([&] {
      for (const File& f : files) {
        gm::PixelBuffer p;
        std::string e;
        gm::detail::decodePngReference(f.bytes.data(), f.bytes.size(), p, e);
      }
    }));
    fastMs.push_back(timeMs([&] {
      for (const File& f : files) {
        gm::PixelBuffer p;
        std::string e;
        gm::detail::decodePng(f.bytes.data(), f.bytes.size(), p, e);
      }
    }));
  }
  const double a = median(refMs), b = median(fastMs);
  std::printf("%zu PNG files, %.1f MB compressed, %.1f MB decoded; %d differ from libpng's pixels; "
              "%d left to libpng by the fast path\n",
              files.size(), compressed / 1e6, decoded / 1e6, differ, fastDeclined);
  // Bytes / 1e3 / ms equals MB/s: 50,000,000 bytes in 100 ms is 50,000 / 100 = 500 MB/s.
  std::printf("libpng + premultiply: %.1f ms (%.0f MB/s out)\n", a, decoded / 1e3 / a);
  std::printf("engine decoder:       %.1f ms (%.0f MB/s out), %.2fx libpng's time\n", b, decoded / 1e3 / b, b / a);
  return differ == 0 ? 0 : 1;
}

// Reads the output of both encoders through the reference decoder, so the engine's own decoder has
// no part in judging its encoder.
bool decodeBack(const std::vector<uint8_t>& png, gm::PixelBuffer& out) {
  std::string error;
  return gm::detail::decodePngReference(png.data(), png.size(), out, error);
}

// Here each image in each round is a sample of its own, so 10 images over 3 rounds give a median
// of 30 times, unlike decode, where a sample covers the whole pack.
int encode(const std::string& dir, int rounds) {
  const std::vector<File> files = pngsIn(dir);
  std::vector<gm::PixelBuffer> shots;
  for (const File& f : files) {
    gm::PixelBuffer p;
    std::string error;
    if (gm::decodeImage(f.bytes.data(), f.bytes.size(), p, error)) shots.push_back(std::move(p));
  }
  if (shots.empty()) {
    std::fprintf(stderr, "no PNG files in %s\n", dir.c_str());
    return 1;
  }
  size_t refBytes = 0, newBytes = 0;
  int differ = 0;
  std::vector<double> refMs, newMs;
  for (int r = 0; r < rounds; ++r) {
    for (const gm::PixelBuffer& s : shots) {
      std::vector<uint8_t> a, b;
      refMs.push_back(timeMs([&] { gm::detail::encodePngReference(s, a); }));
      newMs.push_back(timeMs([&] { gm::encodePng(s, b); }));
      // Sizes and pixels are taken in the first round only, so the totals count each image once
      // however many rounds run.
      if (r == 0) {
        refBytes += a.size();
        newBytes += b.size();
        gm::PixelBuffer back, backRef;
        // The two files are compared with each other and not with s, so a change that both
        // encoders make to the pixels goes uncounted. A file that cannot be read back counts as
        // different.
        if (!decodeBack(b, back) || !decodeBack(a, backRef) || back.rgba != backRef.rgba) ++differ;
      }
    }
  }
  const double a = median(refMs), b = median(newMs);
  std::printf("%zu images (first %d x %d); %d read back with other pixels than libpng's file\n", shots.size(),
              shots[0].width, shots[0].height, differ);
  std::printf("libpng (zlib 6, adaptive filters): median %.2f ms, %.2f MB in all\n", a, refBytes / 1e6);
  std::printf("engine encoder:                    median %.2f ms, %.2f MB in all: %.2fx the time, %.3fx the size\n",
              b, newBytes / 1e6, b / a, double(newBytes) / double(refBytes));
  return differ == 0 ? 0 : 1;
}

// The libpng pass comes first because every later line is printed relative to it. Pixels are not
// checked here.
int choices(const std::string& dir) {
  const std::vector<File> files = pngsIn(dir);
  std::vector<gm::PixelBuffer> shots;
  for (const File& f : files) {
    gm::PixelBuffer p;
    std::string error;
    if (gm::decodeImage(f.bytes.data(), f.bytes.size(), p, error)) shots.push_back(std::move(p));
  }
  size_t refBytes = 0;
  std::vector<double> refMs;
  for (const gm::PixelBuffer& s : shots) {
    std::vector<uint8_t> a;
    refMs.push_back(timeMs([&] { gm::detail::encodePngReference(s, a); }));
    refBytes += a.size();
  }
  std::printf("libpng: median %.2f ms, %.2f MB\n", median(refMs), refBytes / 1e6);
  for (int level = 1; level <= 6; ++level)
    for (int filter = 0; filter <= 4; ++filter) {
      size_t bytes = 0;
      std::vector<double> ms;
      for (const gm::PixelBuffer& s : shots) {
        std::vector<uint8_t> b;
        ms.push_back(timeMs([&] { gm::detail::encodePngWith(s, filter, level, b); }));
        bytes += b.size();
      }
      // Ratios below 1 favour the setting: a size of 0.900x is a tenth smaller than libpng's
      // total.
      std::printf("level %d filter %d: median %.2f ms (%.2fx), size %.3fx\n", level, filter, median(ms),
                  median(ms) / median(refMs), double(bytes) / double(refBytes));
    }
  return 0;
}

// The pack decoded through the pool with 0 to `most` workers besides the waiting thread.
int pool(const std::string& dir, int most, int rounds) {
  const std::vector<File> files = pngsIn(dir);
  size_t decoded = 0;
  for (int workers = 0; workers <= most; ++workers) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
      // A fresh pool for each round, built before the clock starts, keeps its construction out of
      // the figure.
      gm::detail::ImagePool p(workers);
      std::vector<std::shared_ptr<gm::detail::ImageJob>> jobs;
      // Reset each round, so the MB printed is one pass over the pack and matches the median of
      // single rounds.
      decoded = 0;
      ms.push_back(timeMs([&] {
        // Everything is submitted before the first wait, so workers can decode ahead while this
        // thread waits for the jobs in file order. A job's pixels are read only after its wait
        // returns.
        for (const File& f : files) jobs.push_back(p.submit(f.bytes));
        for (auto& j : jobs) {
          p.wait(*j);
          decoded += j->pixels.rgba.size();
        }
      }));
    }
    std::printf("%d workers + the waiting thread: median %.1f ms for %.1f MB (%.0f MB/s)\n", workers, median(ms),
                decoded / 1e6, decoded / 1e3 / median(ms));
  }
  return 0;
}

}  // namespace

// A missing folder for encode or choices falls through to the usage text and status 2, which keeps
// it apart from the 1 that decode and encode return.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "decode") {
    const std::string dir = argc > 2 ? argv[2] : GLIMMORA_ASSET_DIR;
    return decode(dir, argc > 3 ? std::atoi(argv[3]) : 5);
  }
  if (mode == "encode" && argc > 2) return encode(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
  if (mode == "choices" && argc > 2) return choices(argv[2]);
  // This mode takes no folder, so its numbers start one place earlier: "pool 4 5" times 0 to 4
  // workers, 5 rounds each, 25 passes in all.
  if (mode == "pool") return pool(GLIMMORA_ASSET_DIR, argc > 2 ? std::atoi(argv[2]) : 3, argc > 3 ? std::atoi(argv[3]) : 3);
  std::fprintf(stderr, "usage: %s decode [DIR] [ROUNDS] | encode DIR [ROUNDS] | choices DIR | pool [WORKERS] [ROUNDS]\n",
               argv[0]);
  return 2;
}
