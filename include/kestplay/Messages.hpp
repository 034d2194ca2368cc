#pragma once

#include <functional>
#include <string>

namespace kestplay {

// What the library has to say on its way, besides its results and errors: it never prints,
// it hands each message to the caller's handler instead.
enum class MessageKind {
    // Something the music does that the driver takes care of (a program that runs off its
    // data, an opcode it does not know): the song plays on. The program prints these always.
    Warning,
    // How the work goes: a music file longer than the driver can reach, say. The program
    // prints these unless asked to be quiet.
    Notice,
};

struct Message {
    MessageKind kind = MessageKind::Notice;
    std::string text;   // one line, without its line end
};

// Called on the thread where the message arises, which may be any thread of the library
// (a render's, the audio device's, the rip's workers'), and from several at once: the
// handler must be safe for that. An empty handler drops the messages.
using MessageHandler = std::function<void(const Message&)>;

} // namespace kestplay
