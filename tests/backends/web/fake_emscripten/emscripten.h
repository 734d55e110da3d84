// A stand-in for Emscripten's header in the native tests of the browser backend: the page's
// clock comes from the stand-in page (web_glue_fake.h), and exports need no mark.
#pragma once

#define EMSCRIPTEN_KEEPALIVE

extern "C" double emscripten_get_now();
