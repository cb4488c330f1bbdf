// A movie frame between two keyframes of the same centre: the outer keyframe (the coarser,
// twice the scale or less) magnified, and the inner one shrunk into its middle and faded in
// as the zoom nears it, both by the area each frame pixel covers, in linear light. At either
// keyframe the frame is that keyframe exactly. Pixels only; no model, no SDL.
#pragma once

#include <cstdint>
#include <vector>

struct Keyframe {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
  std::vector<float> light;           // the same in linear light, three a pixel
};

// A keyframe of these pixels, their light worked out once for all the frames it serves.
Keyframe MakeKeyframe(int width, int height, std::vector<std::uint32_t> pixels);

// The frame at u (0: the outer keyframe, 1: the inner one) between keyframes whose scales
// differ by ratio (above 1, at most 2), as 8-bit RGB rows of the keyframes' size.
void BlendFrame(const Keyframe& inner, const Keyframe& outer, double ratio, double u,
                std::vector<unsigned char>& rgb);
