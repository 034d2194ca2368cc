/* Renders a track of Kest's soundtrack into a WAV file through libkestplay's C API: the
   frames `kestplay play -W` writes, with the program's defaults.

       render_wav [-d DATA_DIR] TRACK OUT.wav

   Build against the installed library: cc render_wav.c $(pkg-config --cflags --libs kestplay) */
#include <kestplay/kestplay.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A 16-bit stereo PCM WAV header for `frames` frames, little-endian as the format is. */
static int writeHeader(FILE* out, int rate, unsigned long frames) {
    const unsigned long fields[] = {36 + 4 * frames, 16, 1 | 2ul << 16, (unsigned long)rate, 4ul * rate, 4 | 16ul << 16,
                                    4 * frames};
    const char* tags[] = {"RIFF", "WAVEfmt ", NULL, NULL, NULL, NULL, "data"};
    unsigned char header[44], *at = header;
    for (int i = 0; i < 7; ++i) {
        if (tags[i] != NULL) {
            memcpy(at, tags[i], strlen(tags[i]));
            at += strlen(tags[i]);
        }
        for (int byte = 0; byte < 4; ++byte)
            *at++ = (unsigned char)(fields[i] >> (8 * byte));
    }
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
        for (size_t i = 0; i < 2 * count; ++i) {
            bytes[2 * i] = (unsigned char)(block[i] & 0xFF);
            bytes[2 * i + 1] = (unsigned char)((block[i] >> 8) & 0xFF);
        }
        fwrite(bytes, 4, count, out);
    }
    const int written = fseek(out, 0, SEEK_SET) == 0 && writeHeader(out, kestplay_render_rate(render), frames);
    kestplay_render_close(render);
    kestplay_close(soundtrack);
    return fclose(out) == 0 && written ? 0 : 2;
}
