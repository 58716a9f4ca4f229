// ombx-memcard-emulator: a 256-byte memory card with a security code, in a
// reader, for the PC/SC tests. It connects to the virtual reader driver of
// pcscd (vpcd) as its card: every message is a 2-byte big-endian length and
// a payload; a 1-byte payload is a control code (0 power off, 1 power on,
// 2 reset, 4 send the ATR), anything else a command to answer. Running the
// emulator is a card lying in the reader; ending it pulls the card.
//
//   ombx-memcard-emulator --port P --card FILE [--code HEX] [--pull-after-bytes N]
//                         [--code-answer counter|status]
//
// FILE keeps the card between insertions: 256 bytes of main memory, 4 bytes
// of protection bits (bytes 0 to 31, a 0 bit protects its byte), the error
// counter and the 3-byte code. A missing FILE is made as a card fresh from
// its maker: header A2 13 10 91 in protected bytes 0 to 3, FF elsewhere,
// three tries, code FFFFFF (or --code). --pull-after-bytes N pulls the card
// (the program ends without answering) once N more bytes of main memory have
// been written: a card taken away in the middle of a write.
//
// --code-answer chooses how the reader answers a presented code: `counter`
// (the default) with 90 and the error counter afterwards (07 when taken, 00
// on a locked card); `status` after the PC/SC storage-card convention, with
// 90 00 when taken, 63 Cx when refused with x tries left and 69 83 on a
// locked card.
//
// The card's rules: reading is free; updating memory or the code needs the
// code presented since power-on or reset; each presentation first clears one
// bit of the error counter, a right code sets all three again; a card whose
// counter is 0 takes no code any more; protected bytes are never changed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Card {
    std::array<unsigned char, 256> memory{};
    std::array<unsigned char, 4> protection{};
    unsigned char counter = 0x07;
    std::array<unsigned char, 3> code{0xFF, 0xFF, 0xFF};
};

std::string g_file;
long g_pullAfter = -1; // bytes still to write before the card is pulled; -1: never
bool g_open = false;         // code presented since power-on
bool g_statusAnswer = false; // --code-answer status

bool load(Card& c)
{
    std::ifstream in(g_file, std::ios::binary);
    if (!in)
        return false;
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() != 264) {
        std::fprintf(stderr, "ombx-memcard-emulator: %s is not a card file\n", g_file.c_str());
        std::exit(2);
    }
    std::memcpy(c.memory.data(), b.data(), 256);
    std::memcpy(c.protection.data(), b.data() + 256, 4);
    c.counter = b[260];
    std::memcpy(c.code.data(), b.data() + 261, 3);
    return true;
}

void save(const Card& c)
{
    const std::string tmp = g_file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(c.memory.data()), 256);
        out.write(reinterpret_cast<const char*>(c.protection.data()), 4);
        out.put(char(c.counter));
        out.write(reinterpret_cast<const char*>(c.code.data()), 3);
    }
    std::rename(tmp.c_str(), g_file.c_str());
}

bool isProtected(const Card& c, int address)
{
    return address < 32 && !(c.protection[address / 8] & (1 << (address % 8)));
}

Bytes status(unsigned char sw1, unsigned char sw2) { return {sw1, sw2}; }

int triesLeft(unsigned char counter) { return (counter & 1) + (counter >> 1 & 1) + (counter >> 2 & 1); }

// Answers one command; an empty answer pulls the card.
Bytes answer(Card& c, const Bytes& a)
{
    if (a.size() < 4)
        return status(0x67, 0x00);
    if (a[0] != 0xFF)
        return status(0x6E, 0x00);
    const unsigned char ins = a[1];
    const int address = a[2] * 256 + a[3];
    const int lc = a.size() > 5 ? a[4] : 0;
    const Bytes data = a.size() > 5 ? Bytes(a.begin() + 5, a.end()) : Bytes();
    if (a.size() > 5 && int(data.size()) != lc)
        return status(0x67, 0x00);
    const int le = a.size() == 5 ? (a[4] == 0 ? 256 : a[4]) : 0;

    switch (ins) {
    case 0xA4: // select card type: only this card's type
        return data == Bytes{0x06} ? status(0x90, 0x00) : status(0x6A, 0x81);
    case 0xB0: { // read memory
        if (address + le > 256)
            return status(0x6B, 0x00);
        Bytes r(c.memory.begin() + address, c.memory.begin() + address + le);
        r.push_back(0x90);
        r.push_back(0x00);
        return r;
    }
    case 0xB1: { // error counter; the code only once presented
        Bytes r{c.counter, 0, 0, 0};
        if (g_open)
            std::copy(c.code.begin(), c.code.end(), r.begin() + 1);
        r.push_back(0x90);
        r.push_back(0x00);
        return r;
    }
    case 0xB2: { // protection bits
        Bytes r(c.protection.begin(), c.protection.end());
        r.push_back(0x90);
        r.push_back(0x00);
        return r;
    }
    case 0x20: { // present code
        if (data.size() != 3)
            return status(0x67, 0x00);
        if (c.counter == 0)
            return g_statusAnswer ? status(0x69, 0x83) : status(0x90, 0x00);
        // One try is used up first, then the code compared.
        for (int bit = 2; bit >= 0; --bit)
            if (c.counter & (1 << bit)) {
                c.counter &= ~(1 << bit);
                break;
            }
        const bool right = std::equal(data.begin(), data.end(), c.code.begin());
        if (right) {
            c.counter = 0x07;
            g_open = true;
        }
        save(c);
        if (g_statusAnswer)
            return right ? status(0x90, 0x00) : status(0x63, static_cast<unsigned char>(0xC0 | triesLeft(c.counter)));
        return status(0x90, c.counter);
    }
    case 0xD0: { // update memory, byte by byte
        if (!g_open)
            return status(0x69, 0x82);
        if (data.empty() || address + int(data.size()) > 256)
            return status(0x6B, 0x00);
        for (size_t i = 0; i < data.size(); ++i) {
            if (g_pullAfter == 0) {
                save(c);
                return {};
            }
            if (!isProtected(c, address + int(i)))
                c.memory[address + i] = data[i];
            if (g_pullAfter > 0)
                --g_pullAfter;
        }
        save(c);
        return status(0x90, 0x00);
    }
    case 0xD1: { // protect bytes 0 to 31 whose contents match
        if (!g_open)
            return status(0x69, 0x82);
        if (data.empty() || address + int(data.size()) > 32)
            return status(0x6B, 0x00);
        for (size_t i = 0; i < data.size(); ++i)
            if (c.memory[address + i] == data[i])
                c.protection[(address + i) / 8] &= ~(1 << ((address + i) % 8));
        save(c);
        return status(0x90, 0x00);
    }
    case 0xD2: // change code
        if (!g_open)
            return status(0x69, 0x82);
        if (data.size() != 3)
            return status(0x67, 0x00);
        std::copy(data.begin(), data.end(), c.code.begin());
        save(c);
        return status(0x90, 0x00);
    default:
        return status(0x6D, 0x00);
    }
}

bool readFully(int fd, unsigned char* p, size_t n)
{
    while (n > 0) {
        // The driver sends a message's length and its payload in two pieces:
        // acknowledging at once keeps its second piece from waiting 40 ms.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool send(int fd, const Bytes& payload)
{
    Bytes m{static_cast<unsigned char>(payload.size() >> 8), static_cast<unsigned char>(payload.size() & 0xFF)};
    m.insert(m.end(), payload.begin(), payload.end());
    return ::write(fd, m.data(), m.size()) == ssize_t(m.size());
}

int usage()
{
    std::fprintf(stderr, "usage: ombx-memcard-emulator --port P --card FILE [--code HEX] [--pull-after-bytes N]"
                         " [--code-answer counter|status]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string code = "FFFFFF";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--port")
            port = std::atoi(value.c_str());
        else if (option == "--card")
            g_file = value;
        else if (option == "--code")
            code = value;
        else if (option == "--pull-after-bytes")
            g_pullAfter = std::atol(value.c_str());
        else if (option == "--code-answer" && (value == "counter" || value == "status"))
            g_statusAnswer = value == "status";
        else
            return usage();
    }
    if (port <= 0 || port > 65535 || g_file.empty() || code.size() != 6 || argc % 2 == 0)
        return usage();

    Card card;
    if (!load(card)) {
        card.memory.fill(0xFF);
        const unsigned char header[4] = {0xA2, 0x13, 0x10, 0x91};
        std::memcpy(card.memory.data(), header, 4);
        card.protection = {0xF0, 0xFF, 0xFF, 0xFF}; // the maker protected the header
        for (int i = 0; i < 3; ++i)
            card.code[i] = static_cast<unsigned char>(std::stoi(code.substr(2 * i, 2), nullptr, 16));
        save(card);
    }

    // The reader driver listens once pcscd has loaded it: try for ten seconds.
    int fd = -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            break;
        }
        if (fd >= 0)
            ::close(fd);
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "ombx-memcard-emulator: no card reader on port %d\n", port);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const Bytes atr{0x3B, 0x04, card.memory[0], card.memory[1], card.memory[2], card.memory[3]};
    for (;;) {
        unsigned char head[2];
        if (!readFully(fd, head, 2))
            break;
        Bytes payload(size_t(head[0]) * 256 + head[1]);
        if (!payload.empty() && !readFully(fd, payload.data(), payload.size()))
            break;
        if (payload.size() == 1) {
            switch (payload[0]) {
            case 0: // power off
            case 1: // power on
            case 2: // reset
                g_open = false;
                break;
            case 4:
                if (!send(fd, atr))
                    return 1;
                break;
            default:
                break;
            }
            continue;
        }
        const Bytes r = answer(card, payload);
        if (r.empty())
            break; // pulled in the middle of a write
        if (!send(fd, r))
            break;
    }
    ::close(fd);
    return 0;
}
