// The functions the page's JavaScript side (library_glimmora.js) supplies to the web platform.
#pragma once

extern "C" {
// Audio (Web Audio): paths are files of the in-memory file system.
void glm_audio_init();
void glm_audio_music(const char* path, int loop);
void glm_audio_music_resume();
void glm_audio_music_volume(float volume);
int glm_audio_effect(const char* path, int loop, float pitch, float pan, float gain);
void glm_audio_effect_stop(int handle);
int glm_audio_effect_playing(int handle);
void glm_audio_effects_volume(float volume);
void glm_audio_suspend(int suspended);

// Writes the IndexedDB-backed mount back to the database (coalesced while one write runs).
void glm_save_sync();

// Hands one bridge call to the page's bridge object: `method` with `argsJson` (a JSON array).
void glm_bridge_call(const char* method, const char* argsJson);

// Fits the canvas to the page (CSS size keeps viewW:viewH, backing store at the pixel ratio);
// writes the CSS size it chose.
void glm_fit_canvas(int viewW, int viewH, double* cssW, double* cssH);
// 1 while the rest of the asset pack is still on its way.
int glm_assets_pending();
// The game waits for the rest of the pack (1) or goes on (0): the page shows the wait.
void glm_assets_wait(int waiting);
// 1 while a phone or tablet is held sideways (the page then asks for it to be turned upright).
int glm_sideways();
// Browser back button: the page keeps one history entry of its own to catch it.
void glm_catch_history_back();
// document.title
void glm_set_title(const char* title);
}
