// Generates the card library's OSD glyph tables from a CJK font file: ASCII 8 x 16 and 8 x 8,
// GB2312 rows 1..87 at 16 x 16 and 12 x 12, one bit per pixel (most significant bit leftmost,
// rows top to bottom, set bits are ink). Characters the font lacks stay blank.
//
//   mkosdfonts <font file> <output .cpp>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kGbRows = 87, kGbColumns = 94;

struct Cell {
  int width, height;
};

QImage render(const QFont& font, char32_t code, int canvasW, int canvasH, QPoint origin) {
  QImage image(canvasW, canvasH, QImage::Format_Grayscale8);
  image.fill(0);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(origin, QString::fromUcs4(&code, 1));
  p.end();
  return image;
}

// The ink box of some characters drawn with their baseline at `origin` on a large canvas.
QRect inkBox(const QFont& font, const std::u32string& sample, int canvas, QPoint origin) {
  QRect box;
  for (char32_t c : sample) {
    const QImage img = render(font, c, canvas, canvas, origin);
    for (int y = 0; y < canvas; ++y)
      for (int x = 0; x < canvas; ++x)
        if (img.constScanLine(y)[x] >= 128) box |= QRect(x, y, 1, 1);
  }
  return box;
}

// A font of the largest pixel size whose sample fits the cell, and the baseline origin that
// centres the sample in it. With scale > 1 the glyphs are drawn smoothed at that many times the
// cell's size and reduced by coverage, which keeps tiny glyphs legible where hinted one-bit
// drawing breaks their strokes.
struct Fitted {
  QFont font;
  QPoint origin;
  int scale = 1;
};
Fitted fit(const QString& family, Cell cell, const std::u32string& sample, int scale = 1) {
  const Cell big{cell.width * scale, cell.height * scale};
  const int canvas = 4 * std::max(big.width, big.height);
  const QPoint probe(canvas / 4, canvas * 3 / 4);
  for (int size = big.height + 4 * scale; size > 4; --size) {
    QFont font(family);
    font.setPixelSize(size);
    const auto smooth = scale > 1 ? QFont::PreferAntialias : QFont::NoAntialias;
    font.setStyleStrategy(QFont::StyleStrategy(smooth | QFont::NoFontMerging));
    font.setHintingPreference(scale > 1 ? QFont::PreferNoHinting : QFont::PreferFullHinting);
    const QRect box = inkBox(font, sample, canvas, probe);
    if (box.isEmpty()) continue;
    if (box.width() <= big.width && box.height() <= big.height) {
      const int left = (big.width - box.width()) / 2, top = (big.height - box.height()) / 2;
      return Fitted{font, QPoint(probe.x() - box.left() + left, probe.y() - box.top() + top), scale};
    }
  }
  std::fprintf(stderr, "mkosdfonts: %s has no size that fits %d x %d\n", family.toUtf8().constData(), cell.width,
               cell.height);
  std::exit(1);
}

// One glyph as rows of bytes (rowBytes per row).
std::vector<uint8_t> glyph(const Fitted& f, Cell cell, int rowBytes, char32_t code) {
  std::vector<uint8_t> out(static_cast<size_t>(cell.height) * rowBytes, 0);
  if (!QFontMetrics(f.font).inFontUcs4(code)) return out;
  const int s = f.scale;
  const QImage img = render(f.font, code, cell.width * s, cell.height * s, f.origin);
  for (int y = 0; y < cell.height; ++y)
    for (int x = 0; x < cell.width; ++x) {
      int sum = 0;
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx) sum += img.constScanLine(y * s + dy)[x * s + dx];
      // Ink where a third of the pixel is covered (half for one-bit drawing, which is 0 or 255).
      if (sum * (s > 1 ? 3 : 2) >= 255 * s * s)
        out[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return out;
}

// The Unicode character of a GB2312 row and column (1-based), if the table has one there.
std::optional<char32_t> gbToUnicode(iconv_t cd, int row, int column) {
  char in[2] = {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + column)};
  char32_t out = 0;
  char* ip = in;
  char* op = reinterpret_cast<char*>(&out);
  size_t il = 2, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 0) return std::nullopt;
  return out;
}

void writeTable(std::ofstream& out, const char* name, const std::vector<uint8_t>& bytes) {
  out << "extern const uint8_t " << name << "[" << bytes.size() << "] = {\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << hex << ((i % 16 == 15) ? "\n" : "");
  }
  out << "};\n";
}

QString pickFamily(const QStringList& families, bool mono) {
  for (const QString& f : families)
    if (f.contains("Mono") == mono && f.contains(" SC")) return f;
  for (const QString& f : families)
    if (f.contains("Mono") == mono) return f;
  return families.first();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkosdfonts <font file> <output .cpp>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
  const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    std::fprintf(stderr, "mkosdfonts: cannot load the font %s\n", argv[1]);
    return 1;
  }
  const QString cjk = pickFamily(families, false), latin = pickFamily(families, true);
  iconv_t cd = iconv_open("UTF-32LE", "GB2312");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "mkosdfonts: no GB2312 converter\n");
    return 1;
  }

  const Cell a16{8, 16}, a8{8, 8}, g16{16, 16}, g12{12, 12};
  const std::u32string latinSample = U"HMWgjpqy|()[]_";
  const std::u32string ideographs = U"\u56fd\u7530\u53e3\u4e2d";  // characters filling their box
  const Fitted fa16 = fit(latin, a16, latinSample), fa8 = fit(latin, a8, U"HMWgjpqy|", 4),
               fg16 = fit(cjk, g16, ideographs), fg12 = fit(cjk, g12, ideographs);

  std::vector<uint8_t> ascii16, ascii8, gb16, gb12;
  for (int code = 0; code < 256; ++code) {
    const bool printable = code > 32 && code < 127;
    const auto g = printable ? glyph(fa16, a16, 1, static_cast<char32_t>(code)) : std::vector<uint8_t>(16, 0);
    ascii16.insert(ascii16.end(), g.begin(), g.end());
  }
  for (int code = 32; code < 128; ++code) {
    const bool printable = code > 32 && code < 127;
    const auto g = printable ? glyph(fa8, a8, 1, static_cast<char32_t>(code)) : std::vector<uint8_t>(8, 0);
    ascii8.insert(ascii8.end(), g.begin(), g.end());
  }
  int missing = 0;
  for (int row = 1; row <= kGbRows; ++row)
    for (int column = 1; column <= kGbColumns; ++column) {
      const auto u = gbToUnicode(cd, row, column);
      std::vector<uint8_t> b16(32, 0), b12(24, 0);
      if (u && *u > 0x20) {
        b16 = glyph(fg16, g16, 2, *u);
        b12 = glyph(fg12, g12, 2, *u);
      } else {
        ++missing;
      }
      gb16.insert(gb16.end(), b16.begin(), b16.end());
      gb12.insert(gb12.end(), b12.begin(), b12.end());
    }
  iconv_close(cd);

  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Generated by mkosdfonts from " << argv[1] << " (" << cjk.toStdString() << ", "
      << latin.toStdString() << "). Do not edit.\n"
      << "#include <cstdint>\n\nnamespace qx::osdfont {\n";
  writeTable(out, "kAscii16", ascii16);
  writeTable(out, "kAscii8", ascii8);
  writeTable(out, "kGb2312_16", gb16);
  writeTable(out, "kGb2312_12", gb12);
  out << "}  // namespace qx::osdfont\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkosdfonts: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("mkosdfonts: %s / %s, %d GB2312 places without a character\n", cjk.toUtf8().constData(),
              latin.toUtf8().constData(), missing);
  return 0;
}
