// DeepModel: placeholder until the perturbation model lands; sizes and state only.
#include "deep/deep_model.h"

struct DeepModel::State {};

DeepModel::DeepModel(int width_, int height_, const std::string&, const std::string&,
                     long double spanRe_, long double spanIm_)
    : width(width_),
      height(height_),
      curIter(0),
      catchUpIter(0),
      spanRe(spanRe_),
      spanIm(spanIm_),
      repaintAll(false),
      colorFunc(nullptr),
      colorID(0),
      paletteCount(0) {}
DeepModel::~DeepModel() = default;
void DeepModel::Jump(int n) { curIter = n; }
int DeepModel::Step() { return curIter++; }
int DeepModel::GetVisIter(int) { return 0; }
void DeepModel::Draw(SDL_Surface*&) {}
void DeepModel::ReDraw(SDL_Surface*&) {}
void DeepModel::Clear() { curIter = catchUpIter = 0; }
void DeepModel::Pan(float, float) {}
void DeepModel::Zoom(float) {}
std::string DeepModel::CenterRe() const { return "0"; }
std::string DeepModel::CenterIm() const { return "0"; }
bool DeepModel::Prepare(int, DeepWork*) { return true; }
DeepStats DeepModel::Stats() const { return {}; }
int DeepModel::VisIterLimit() const { return 1 << 20; }
