// Headless EGL contexts for the GLES renderer: surfaceless where Mesa offers it, else a pbuffer.
#include "egl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

namespace gm {
namespace egl {
namespace {

// Builds an OpenGL ES 2 context that needs no window, makes it current on the calling thread and
// later tears it down. Creation goes from display to config to context to optional pbuffer, and
// each handle is stored in the object as soon as it exists. A failure part way therefore just
// returns null, and the destructor releases whatever was made. The extension lookup decides which
// of these steps may go without a surface or a config.
bool hasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    // Only a whole word counts: "EGL_KHR_image" inside "EGL_KHR_image_base" is followed by '_', so
    // the search moves on.
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

// eglGetError reports on the thread's latest EGL call and resets it, so call this before any other
// EGL function.
std::string eglError(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(std::string& error, int surfaceWidth,
                                                         int surfaceHeight) {
  const bool sized = surfaceWidth > 0 && surfaceHeight > 0;
  std::unique_ptr<HeadlessContext> c(new HeadlessContext());
  EGLDisplay display = EGL_NO_DISPLAY;
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  const bool surfaceless = hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless");
  if (surfaceless) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr)
      display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY) {
    error = "no EGL display";
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error = eglError("eglInitialize");
    return nullptr;
  }
  // Set only once initialisation succeeded, because the destructor takes a null display to mean
  // there is nothing to release.
  c->display_ = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error = eglError("eglBindAPI(OpenGL ES)");
    return nullptr;
  }
  const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
  // A requested size rules out going surfaceless, since the caller then expects a default
  // framebuffer of those pixels.
  const bool noSurface = !sized && hasExtension(displayExtensions, "EGL_KHR_surfaceless_context");
  // A surface type of 0 accepts every config; leaving the attribute out would ask for window
  // support, which is EGL's default.
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                  EGL_SURFACE_TYPE, noSurface ? 0 : EGL_PBUFFER_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The call can succeed and still match nothing, hence the separate test of count.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) {
    // Mesa's surfaceless platform may list no configs at all; a context without one is fine
    // when the display takes it.
    config = nullptr;
    if (!noSurface || !hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
      error = "no EGL config for OpenGL ES 2";
      return nullptr;
    }
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    error = eglError("eglCreateContext(OpenGL ES 2)");
    return nullptr;
  }
  c->context_ = context;
  EGLSurface surface = EGL_NO_SURFACE;
  if (!noSurface) {
    // Without a requested size, 1 x 1 is enough: the surface is there only so that the context can
    // be made current.
    const EGLint pbufferAttribs[] = {EGL_WIDTH, sized ? surfaceWidth : 1, EGL_HEIGHT,
                                     sized ? surfaceHeight : 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
    if (surface == EGL_NO_SURFACE) {
      error = eglError("eglCreatePbufferSurface");
      return nullptr;
    }
    c->surface_ = surface;
  }
  if (!eglMakeCurrent(display, surface, surface, context)) {
    error = eglError("eglMakeCurrent");
    return nullptr;
  }
  // glGetString needs a current context, so this has to follow eglMakeCurrent.
  const GLubyte* name = glGetString(GL_RENDERER);
  c->renderer_ = name != nullptr ? reinterpret_cast<const char*>(name) : "unknown";
  return c;
}

// Both calls rely on this context being current on the calling thread; glFinish blocks until the
// drawing is done.
void HeadlessContext::finishFrame() {
  if (surface_ != nullptr) eglSwapBuffers(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_));
  glFinish();
}

HeadlessContext::~HeadlessContext() {
  if (display_ == nullptr) return;
  EGLDisplay display = static_cast<EGLDisplay>(display_);
  // Unbound first, because EGL puts off destroying a context or surface while it is still current.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_ != nullptr) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
  if (context_ != nullptr) eglDestroyContext(display, static_cast<EGLContext>(context_));
  eglReleaseThread();
  // The display stays initialised for the process: a later context reuses it, and terminating
  // it unloads the driver, whose own allocations would then show as leaks nobody can name.
}

}  // namespace egl
}  // namespace gm
