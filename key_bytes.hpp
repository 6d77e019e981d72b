#pragma once

// Which bytes make one key at a terminal, so that the closing wait reads a key whole and leaves
// nothing of it for whatever reads the terminal next. Bytes of one key can arrive apart, over a
// slow link: this says, byte by byte, whether the key is whole yet.
//
// A key is one of:
// - one byte, such as a letter, Enter or Ctrl-C;
// - a character of several bytes in UTF-8, such as a Polish letter: its lead byte says how many
//   follow (110xxxxx one, 1110xxxx two, 11110xxx three);
// - an escape sequence: ESC, then
//   - '[' (CSI), parameter bytes 0x30-0x3F and intermediate bytes 0x20-0x2F, and a final byte,
//     as the arrows and function keys send it (ESC [ A, ESC [ 1 5 ~); or, right after the '[',
//     'M' and three bytes, a mouse report (X10), or '[' and one byte, a function key of the Linux
//     console (ESC [ [ A);
//   - 'O' (SS3), parameter bytes, and one byte, as F1 to F4 are sent (ESC O P, ESC O 5 P);
//   - any other key, which is that key with Alt (ESC x, ESC and a UTF-8 character);
//   - or a second ESC, which begins the sequence again, as some terminals send a key with Alt
//     (ESC ESC [ A).

#include <cstdint>

class KeyBytes {
  public:
    // Takes the key's next byte; answers whether the key is whole with it.
    constexpr bool take(unsigned char byte) noexcept
    {
        switch (part_) {
        case Part::first:
            if (byte == escape) {
                part_ = Part::after_escape;
                return false;
            }
            return begins_character(byte);
        case Part::after_escape:
            if (byte == '[') {
                part_ = Part::control_sequence_start;
                return false;
            }
            if (byte == 'O') {
                part_ = Part::single_shift;
                return false;
            }
            if (byte == escape && !alt_) {
                alt_ = true;
                return false;
            }
            return begins_character(byte);
        case Part::control_sequence_start:
            if (byte == 'M') {
                return awaits(3);
            }
            if (byte == '[') {
                return awaits(1);
            }
            part_ = Part::control_sequence;
            return !is_parameter_or_intermediate(byte);
        case Part::control_sequence:
            return !is_parameter_or_intermediate(byte);
        case Part::single_shift:
            return !is_parameter(byte);
        case Part::character:
            // A byte that is no continuation ends a character cut short all the same.
            return --bytes_left_ == 0 || !is_continuation(byte);
        case Part::fixed_length:
            return --bytes_left_ == 0;
        }
        return true;
    }

    // Whether part of a key has come, and the key may go on.
    [[nodiscard]] constexpr bool begun() const noexcept { return part_ != Part::first; }

  private:
    static constexpr unsigned char escape = 0x1b;

    static constexpr bool is_parameter(unsigned char byte) noexcept
    {
        return byte >= 0x30 && byte <= 0x3f;
    }
    static constexpr bool is_parameter_or_intermediate(unsigned char byte) noexcept
    {
        return byte >= 0x20 && byte <= 0x3f;
    }
    static constexpr bool is_continuation(unsigned char byte) noexcept
    {
        return (byte & 0xc0U) == 0x80U;
    }

    // The byte begins a character; whether it is all of it.
    constexpr bool begins_character(unsigned char byte) noexcept
    {
        std::uint8_t following = 0;
        if ((byte & 0xe0U) == 0xc0U) {
            following = 1;
        }
        else if ((byte & 0xf0U) == 0xe0U) {
            following = 2;
        }
        else if ((byte & 0xf8U) == 0xf0U) {
            following = 3;
        }
        if (following == 0) {
            return true;
        }
        part_ = Part::character;
        bytes_left_ = following;
        return false;
    }

    // So many bytes more, whatever they are, make the key whole.
    constexpr bool awaits(std::uint8_t bytes) noexcept
    {
        part_ = Part::fixed_length;
        bytes_left_ = bytes;
        return false;
    }

    enum class Part : std::uint8_t {
        first,
        after_escape,
        control_sequence_start,
        control_sequence,
        single_shift,
        character,
        fixed_length
    };
    Part part_ = Part::first;
    bool alt_ = false;
    std::uint8_t bytes_left_ = 0;
};
