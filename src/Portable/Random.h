// The toolbox's own pseudo-random generator. It reproduces the classic C
// runtime sequence (seed, then draws of 0..32767) so that randomised weights
// come out the same on every platform.
#ifndef PORTABLE_RANDOM_H
#define PORTABLE_RANDOM_H

namespace Portable {

// Restarts the sequence; the generator starts as if seeded with 1.
void SeedRandom(unsigned seed);

// Next number of the sequence, 0 .. 32767:
// x = x * 214013 + 2531011 (32-bit unsigned), result (x >> 16) & 0x7FFF.
int Random();

// One random weight: min + (r mod 32767) / 32767 * (max - min), r = Random().
// Always draws, even when min equals max; never reaches max when max > min.
double RandomWeight(double min, double max);

}  // namespace Portable

#endif
