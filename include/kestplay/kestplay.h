#ifndef KESTPLAY_H
#define KESTPLAY_H

/* libkestplay's C API: open the soundtrack, render its tracks into memory.

   Every function is safe to call with the objects of one soundtrack from several threads
   as long as each render is used by one thread at a time. The library never prints and
   never exits: errors come back in the caller's buffer, warnings through the message
   callback. */

#include "kestplay/Exports.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kestplay_soundtrack kestplay_soundtrack;
typedef struct kestplay_render kestplay_render;

/* The library's version, "0.1.0". */
KESTPLAY_API const char* kestplay_version(void);

/* Opens the game's archives and music files found in `data_dir` (loose files first);
   NULL for `data_dir` means the program's own search (KESTPLAY_DATA_DIR, the installed
   data directory, the per-user folder, ./data). Returns NULL on failure, with the
   one-line message the program would print in `error` (truncated to fit; `error` may be
   NULL). */
KESTPLAY_API kestplay_soundtrack* kestplay_open(const char* data_dir, char* error, size_t error_size);
/* The same, and the error's internal detail (where in kestplay it arose) in `detail`. */
KESTPLAY_API kestplay_soundtrack* kestplay_open_detailed(const char* data_dir, char* error, size_t error_size,
                                                         char* detail, size_t detail_size);
/* Closes the soundtrack; its renders must be closed before. NULL does nothing. */
KESTPLAY_API void kestplay_close(kestplay_soundtrack* soundtrack);

/* The number of tracks (32), and a track's name as `kestplay list` shows it, without its
   number; NULL for a track that is not there. Tracks are numbered from 0. */
KESTPLAY_API int kestplay_track_count(const kestplay_soundtrack* soundtrack);
KESTPLAY_API const char* kestplay_track_name(const kestplay_soundtrack* soundtrack, int track);

/* What the library tells on its way: the driver's warnings (the song plays on), and
   notices of how the work goes. The callback may be called on any thread, from several
   at once; `text` is one line without its line end, valid during the call. */
enum { KESTPLAY_WARNING = 0, KESTPLAY_NOTICE = 1 };
typedef void (*kestplay_message_callback)(void* user_data, int kind, const char* text);
/* Messages of the music loaded from now on go to `callback` (NULL: dropped, the default). */
KESTPLAY_API void kestplay_set_message_callback(kestplay_soundtrack* soundtrack, kestplay_message_callback callback,
                                                void* user_data);

/* What a render is asked for, as the program's options:
   rate    frames per second of the audio: 8000 to 192000; 0 means 44100, -1 the chip's
           own 49716 (the chip's samples as it computes them);
   loops   passes of a looping song's loop (--loops), from 0;
   fade    seconds of fade-out at the end (--fade), from 0;
   limit   the longest stretch of music in seconds (-t), above 0;
   start   seconds into the song where the audio begins (--start), from 0;
   heard   the voices mixed: bit 0-8 the melodic voices 1-9, bits 9-13 the bass drum,
           snare, tom-tom, cymbal and hi-hat;
   dac     how the chip's samples leave it (--dac): KESTPLAY_DAC_OPL2 as the OPL2 hands
           them to its DAC, KESTPLAY_DAC_LINEAR their linear sum. */
typedef struct kestplay_options {
    int rate;
    int loops;
    double fade;
    double limit;
    double start;
    unsigned heard;
    int dac;
} kestplay_options;

enum { KESTPLAY_DAC_OPL2 = 0, KESTPLAY_DAC_LINEAR = 1 };

#define KESTPLAY_ALL_VOICES 0x3FFFu

/* The program's defaults: 44100 Hz, 2 loops, 10 s fade, 600 s limit, from the start,
   every voice, the OPL2's DAC. */
KESTPLAY_API void kestplay_options_default(kestplay_options* options);

/* Starts rendering `track` as `options` say (NULL: the defaults); the loop search runs
   here. NULL on failure (music that cannot be found or loaded, options out of range),
   with the message in `error`, as kestplay_open. */
KESTPLAY_API kestplay_render* kestplay_render_open(kestplay_soundtrack* soundtrack, int track,
                                                   const kestplay_options* options, char* error, size_t error_size);
KESTPLAY_API kestplay_render* kestplay_render_open_detailed(kestplay_soundtrack* soundtrack, int track,
                                                            const kestplay_options* options, char* error,
                                                            size_t error_size, char* detail, size_t detail_size);
/* Fills up to `count` interleaved stereo frames (2 x count samples) and returns how many
   it made, 0 at the end of the render. The frames are exactly those that
   `kestplay play -W` writes with the same options, at every rate. */
KESTPLAY_API size_t kestplay_render_read(kestplay_render* render, int16_t* frames, size_t count);
/* Why kestplay_render_read returned 0 before the render's end (nothing more could be made,
   out of memory say): a one-line message, valid until the render is closed; NULL when the
   render has not failed, so that a 0 with NULL here is the render's end. */
KESTPLAY_API const char* kestplay_render_error(const kestplay_render* render);
/* The render's frames per second. */
KESTPLAY_API int kestplay_render_rate(const kestplay_render* render);
/* Closes the render. NULL does nothing. */
KESTPLAY_API void kestplay_render_close(kestplay_render* render);

#ifdef __cplusplus
}
#endif

#endif
