// Spare text codecs: a keyless XOR scramble that XORs each character with a partner chosen by the
// text itself (XorEncrypt, undone by XorDecrypt for texts of two or more characters), and a
// run-length packer (VXLrunch, undone by VuXLrunch) whose pairs are a count letter and a character.
#pragma once

#include <string>
#include <string_view>

namespace cv {

std::string XorEncrypt(std::string_view text);
std::string XorDecrypt(std::string_view text);
std::string VXLrunch(std::string_view text);
std::string VuXLrunch(std::string_view text);

}  // namespace cv
