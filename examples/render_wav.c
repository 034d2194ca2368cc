/* Renders a track of Kest's soundtrack into a WAV file through libkestplay's C API: the
   frames `kestplay play -W` writes, with the program's defaults.

       render_wav [-d DATA_DIR] TRACK OUT.wav

   Build against the installed library: cc render_wav.c $(pkg-config --cflags --libs kestplay) */
#include <kestplay/kestplay.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* WAV files are little-endian, whatever the machine. */
static unsigned char* put16(unsigned char* at, unsigned value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)((value >> 8) & 0xFF);
    return at + 2;
}

static unsigned char* put32(unsigned char* at, unsigned long value) {
    return put16(put16(at, (unsigned)(value & 0xFFFF)), (unsigned)((value >> 16) & 0xFFFF));
}

/* A 16-bit stereo PCM WAV header for `frames` frames. */
static int writeHeader(FILE* out, int rate, unsigned long frames) {
    unsigned char header[44], *at = header;
    memcpy(at, "RIFF", 4);
    at = put32(at + 4, 36 + 4 * frames);
    memcpy(at, "WAVEfmt ", 8);
    at = put32(at + 8, 16);      /* the format's size */
    at = put16(at, 1);           /* PCM */
    at = put16(at, 2);           /* channels */
    at = put32(at, (unsigned long)rate);
    at = put32(at, 4ul * (unsigned long)rate);  /* bytes a second */
    at = put16(at, 4);           /* bytes a frame */
    at = put16(at, 16);          /* bits a sample */
    memcpy(at, "data", 4);
    put32(at + 4, 4 * frames);
    return fwrite(header, 1, sizeof header, out) == sizeof header;
}

int main(int argc, char** argv) {
    const char* dataDir = NULL; /* NULL: where the program itself looks */
    if (argc == 5 && strcmp(argv[1], "-d") == 0) {
        dataDir = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: render_wav [-d DATA_DIR] TRACK OUT.wav\n");
        return 1;
    }
    char error[512];
    kestplay_soundtrack* soundtrack = kestplay_open(dataDir, error, sizeof error);
    kestplay_render* render = soundtrack ? kestplay_render_open(soundtrack, atoi(argv[1]), NULL, error, sizeof error) : NULL;
    FILE* out = render ? fopen(argv[2], "wb") : NULL;
    if (out == NULL || !writeHeader(out, kestplay_render_rate(render), 0)) {
        fprintf(stderr, "render_wav: %s\n", render ? "cannot write the file" : error);
        return 2;
    }
    int16_t block[2 * 4096];
    unsigned char bytes[4 * 4096];
    unsigned long frames = 0;
    for (size_t count; (count = kestplay_render_read(render, block, 4096)) > 0; frames += count) {
        for (size_t i = 0; i < 2 * count; ++i)
            put16(bytes + 2 * i, (unsigned)block[i]);
        if (fwrite(bytes, 4, count, out) != count)
            break;
    }
    const char* failure = kestplay_render_error(render);
    if (failure != NULL)
        fprintf(stderr, "render_wav: %s\n", failure);
    const int written = failure == NULL && !ferror(out) && fseek(out, 0, SEEK_SET) == 0 &&
                        writeHeader(out, kestplay_render_rate(render), frames);
    kestplay_render_close(render);
    kestplay_close(soundtrack);
    return fclose(out) == 0 && written ? 0 : 2;
}
