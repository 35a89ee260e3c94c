/*
 * Compares SHA-256 digests with known lower-case hex values, for whole and divided input.
 */
#include <gtest/gtest.h>

#include "core/platform/Sha256.hpp"

using namespace brindlewick;

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(Sha256::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 pieces;
    pieces.update("a");
    // An empty piece must leave the state unchanged.
    pieces.update("");
    pieces.update("bc");
    EXPECT_EQ(pieces.hex(), Sha256::of("abc"));
}
