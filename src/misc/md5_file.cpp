/*
 * Computes the MD5 digest of a regular file in chunks, through wrappers that give both mbed TLS
 * generations the same names.
 */
#include "misc/md5_file.h"

#include "misc/StreamHandle.h"
#include "misc/FileSystem.h"

#include <mbedtls/md5.h>
#include <mbedtls/version.h>

#include <array>

namespace {

// mbed TLS 3 dropped the _ret suffix that 2.x needs for the error-reporting variants.
#if MBEDTLS_VERSION_MAJOR >= 3
int md5Starts(mbedtls_md5_context* ctx) { return mbedtls_md5_starts(ctx); }
int md5Update(mbedtls_md5_context* ctx, const unsigned char* in, size_t n) { return mbedtls_md5_update(ctx, in, n); }
int md5Finish(mbedtls_md5_context* ctx, unsigned char out[16]) { return mbedtls_md5_finish(ctx, out); }
#else
int md5Starts(mbedtls_md5_context* ctx) { return mbedtls_md5_starts_ret(ctx); }
int md5Update(mbedtls_md5_context* ctx, const unsigned char* in, size_t n) { return mbedtls_md5_update_ret(ctx, in, n); }
int md5Finish(mbedtls_md5_context* ctx, unsigned char out[16]) { return mbedtls_md5_finish_ret(ctx, out); }
#endif

// Clears the working state however the digest ends.
class Md5Context {
public:
    Md5Context() { mbedtls_md5_init(&ctx); }
    ~Md5Context() { mbedtls_md5_free(&ctx); }
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;
    mbedtls_md5_context* get() { return &ctx; }

private:
    mbedtls_md5_context ctx;
};

} // namespace

int md5_file(const char* path, unsigned char output[16]) {
    // What is not a regular file or cannot be opened gives 1 and leaves `output` untouched.
    StreamHandle stream = openRegularFile(path);
    if (!stream)
        return 1;

    Md5Context md5;
    // The order is fixed: start, any number of updates, finish.
    md5Starts(md5.get());
    std::array<unsigned char, 4096> buffer;
    // Only the `n` bytes just read are hashed: a file of 5000 bytes normally gives 4096 and then
    // 904. An empty file has no update and gets the digest of empty input.
    for (size_t n; (n = SDL_RWread(stream.get(), buffer.data(), 1, buffer.size())) > 0;)
        md5Update(md5.get(), buffer.data(), n);
    md5Finish(md5.get(), output);
    return 0;
}
