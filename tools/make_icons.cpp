// Renders the game's icon (an SVG from tools/make_art.py) to the PNG sizes a
// desktop's icon theme wants, with the same SVG reader the game draws its
// art with, so the icon looks like the game at every size.
//
//   stuntline_icons ICON.svg OUTDIR NAME SIZE...
//
// writes OUTDIR/SIZExSIZE/apps/NAME.png for every SIZE, the layout of a
// hicolor icon theme. The same SVG gives the same bytes on every build.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace {

bool sizeOf(const std::string& text, int& size) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  size = std::atoi(text.c_str());
  return size >= 16 && size <= 1024;
}

// Renders `svg` at size x size and writes it as a PNG, via a file that is
// renamed into place, so a reader never sees half an icon.
bool render(const std::filesystem::path& svg, const std::filesystem::path& png, int size) {
  SDL_RWops* in = SDL_RWFromFile(svg.string().c_str(), "rb");
  if (in == nullptr) {
    std::cerr << "stuntline_icons: cannot open " << svg.string() << ": " << SDL_GetError() << '\n';
    return false;
  }
  SDL_Surface* picture = IMG_LoadSizedSVG_RW(in, size, size);
  SDL_RWclose(in);
  if (picture == nullptr) {
    std::cerr << "stuntline_icons: " << svg.string() << ": not an SVG picture: " << IMG_GetError()
              << '\n';
    return false;
  }
  const bool square = picture->w == size && picture->h == size;
  std::error_code ec;
  std::filesystem::create_directories(png.parent_path(), ec);
  std::filesystem::path part = png;
  part += ".part";
  const bool saved = square && !ec && IMG_SavePNG(picture, part.string().c_str()) == 0;
  if (!square)
    std::cerr << "stuntline_icons: " << svg.string() << " is not square (" << picture->w << "x"
              << picture->h << " at " << size << ")\n";
  else if (!saved)
    std::cerr << "stuntline_icons: cannot write " << part.string() << ": "
              << (ec ? ec.message() : std::string(IMG_GetError())) << '\n';
  SDL_FreeSurface(picture);
  if (!saved) {
    std::filesystem::remove(part, ec);
    return false;
  }
  std::filesystem::rename(part, png, ec);
  if (ec) {
    std::cerr << "stuntline_icons: cannot write " << png.string() << ": " << ec.message() << '\n';
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: stuntline_icons ICON.svg OUTDIR NAME SIZE...\n";
    return 2;
  }
  const std::filesystem::path svg(argv[1]), dir(argv[2]);
  const std::string name(argv[3]);
  if (name.empty() || name.find('/') != std::string::npos) {
    std::cerr << "stuntline_icons: '" << name << "' is not a plain icon name\n";
    return 2;
  }
  for (int i = 4; i < argc; ++i) {
    int size = 0;
    if (!sizeOf(argv[i], size)) {
      std::cerr << "stuntline_icons: '" << argv[i] << "' is not a size from 16 to 1024\n";
      return 2;
    }
  }
  for (int i = 4; i < argc; ++i) {
    const std::string size(argv[i]);
    if (!render(svg, dir / (size + "x" + size) / "apps" / (name + ".png"), std::atoi(argv[i])))
      return 1;
  }
  return 0;
}
