// nimbra-render-demo: lays out a sample screen (title bar, form, buttons, an
// image and Chinese text) and writes it as a PNG, to check by eye what the
// renderer and the text layout produce.
//
//   nimbra-render-demo [output.png]
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/graphics/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

using namespace platform;

namespace {

// A small picture drawn on the spot: a sky gradient with a sun and a hill.
Image::Ptr samplePicture() {
  // Drawn in a 120 by 80 space, the same size as the image view that shows it.
  auto ctx = Context::bitmap(Size(120, 80), 2);
  for (int y = 0; y < 80; ++y) {
    // Green rises with each one-point row, from 0.6 at y 0 to 0.837 at y 79, while red and blue
    // stay fixed; that makes the gradient.
    ctx->setFillColor(Color::rgba(0.35, 0.6 + y * 0.003, 0.95, 1));
    ctx->fillRect(Rect(0, y, 120, 1));
  }
  ctx->setFillColor(Color::rgb255(255, 194, 0));
  ctx->fillEllipseIn(Rect(80, 10, 24, 24));
  Path hill;
  hill.moveTo(Point(0, 80));
  hill.curveTo(Point(120, 60), Point(40, 30), Point(80, 70));
  // Drops to the bottom right corner, so that closing the path runs along the bottom edge back to
  // (0, 80) and the fill covers everything under the curve.
  hill.lineTo(Point(120, 80));
  hill.close();
  ctx->fill(hill, Color::rgb255(0, 168, 62));
  return ctx->makeImage();
}

std::shared_ptr<Label> label(const Rect& frame, const std::string& text, const Font& font, const Color& color,
                             TextAlignment align = TextAlignment::Left) {
  auto l = std::make_shared<Label>(frame);
  l->setText(text);
  l->setFont(font);
  l->setTextColor(color);
  l->setTextAlignment(align);
  return l;
}

// Builds one row 310 points wide, centred on the screen: at a width of 320 it starts at x 5. The
// caption's measured width decides where the text field begins, so the field takes whatever the
// caption leaves.
std::shared_ptr<View> formRow(double y, const std::string& caption, const std::string& placeholder, bool secure) {
  double W = Screen::width();
  auto row = std::make_shared<View>(Rect((W - 310) / 2, y, 310, 42));
  row->setBackgroundColor(Color::white());
  row->layer().cornerRadius = 2;
  Font captionFont = Font::boldSystemFont(14);
  // Rounded up so the label is never narrower than its text. The font must be the one the label
  // draws with, or the measurement does not apply.
  double w = std::ceil(boundingSize(caption, captionFont, 300).width);
  row->addSubview(label(Rect(33, 0, w, 42), caption, captionFont, Color::white(139 / 255.0)));
  auto icon = std::make_shared<View>(Rect(10, 11, 20, 20));
  icon->setBackgroundColor(Color::rgb255(2, 115, 173));
  // Half of the 20-point side, which turns the square into a disc.
  icon->layer().cornerRadius = 10;
  row->addSubview(icon);
  double x = 33 + w;
  // For a caption measuring 41.3, w is 42, x is 75 and the field is 235 wide. The field's width is
  // 277 less w, so captions have to stay well short of that.
  auto field = std::make_shared<TextField>(Rect(x, 0, 310 - x, 42));
  field->setFont(Font::systemFont(14));
  field->setTextColor(Color::rgb255(2, 115, 173));
  field->setPlaceholder(placeholder);
  field->setSecureTextEntry(secure);
  // Gives the secure field content, so the picture shows how entered text is drawn there instead
  // of the placeholder.
  if (secure) field->setText("secret");
  row->addSubview(field);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument the picture goes to the current directory.
  std::string out = argc > 1 ? argv[1] : "render-demo.png";
  double W = Screen::width(), H = Screen::height();

  auto screen = std::make_shared<View>(Rect(0, 0, W, H));
  screen->setBackgroundColor(Color::rgb255(235, 238, 242));

  // Title bar: status strip and a 44 pt blue row with a centred title.
  Color barBlue = Color::rgb255(1, 122, 253);
  // The height of 64 is the 20-point strip plus the 44-point row, which is why the title and the
  // back button both start at y 20.
  auto bar = std::make_shared<View>(Rect(0, 0, W, 64));
  bar->setBackgroundColor(barBlue);
  // Equal insets of 56 on both sides keep the title centred on the screen, not on the space right
  // of the back button.
  bar->addSubview(label(Rect(56, 20, W - 112, 44), "工作中心 Work Centre", Font::named("MicrosoftYaHei", 18),
                        Color::white(), TextAlignment::Center));
  auto back = std::make_shared<Button>(Rect(0, 20, 60, 44));
  back->setTitle(std::string("‹ 返回"));
  back->titleLabel()->setFont(Font::named("MicrosoftYaHei", 13));
  back->setTitleColor(Color::white());
  // The button is 60 wide and reaches 4 points into the title's frame; added after the title, it
  // lies above it there.
  bar->addSubview(back);
  screen->addSubview(bar);

  // Form rows and the login button.
  screen->addSubview(formRow(84, "服务器", "服务器地址", false));
  // Each row starts 42 points below the previous one, exactly a row's height, so the three touch
  // and end at 210, 12 points above the login button.
  screen->addSubview(formRow(126, "ID", "Login ID", false));
  screen->addSubview(formRow(168, "密码", "Password", true));
  auto login = std::make_shared<Button>(Rect((W - 310) / 2, 222, 310, 38));
  login->setBackgroundColor(Color::rgba(0, 0.48, 0.99, 1));
  login->layer().cornerRadius = 2;
  login->setTitle(std::string("登录 Login"));
  login->titleLabel()->setFont(Font::boldSystemFont(16));
  screen->addSubview(login);

  // A picture with a border and rounded corners, and a caption beside it.
  auto picture = std::make_shared<ImageView>(Rect(5, 276, 120, 80));
  picture->setImage(samplePicture());
  // Clipping makes the image itself follow the rounded corners.
  picture->setClipsToBounds(true);
  picture->layer().cornerRadius = 8;
  picture->layer().borderWidth = 2;
  picture->layer().borderColor = Color::white();
  screen->addSubview(picture);
  // Starts 10 points right of the picture, which ends at 125, and stops 5 points short of the
  // screen's edge.
  auto caption = label(Rect(135, 276, W - 140, 80),
                       "今天下午三点在三楼会议室召开项目周会，请准时参加。Meeting at 3 pm, room 301.",
                       Font::systemFont(13), Color::darkGray());
  // Zero lifts the line limit, so the text wraps within the 80-point height.
  caption->setNumberOfLines(0);
  screen->addSubview(caption);

  // Small controls.
  auto sw = std::make_shared<Switch>(Rect(10, 372, 0, 0));
  sw->setOn(true);
  screen->addSubview(sw);
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"日", "周", "月"});
  seg->setFrame(Rect(75, 373, 150, 29));
  seg->setSelectedSegmentIndex(1);
  screen->addSubview(seg);
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
  // Placed by its centre, at about the mid-height of the segmented control, which spans 373 to
  // 402.
  spinner->setCenter(Point(W - 40, 387));
  spinner->startAnimating();
  screen->addSubview(spinner);
  auto progress = std::make_shared<ProgressView>(Rect(10, 420, W - 20, 2));
  progress->setProgress(0.6);
  screen->addSubview(progress);
  auto slider = std::make_shared<Slider>(Rect(10, 432, W - 20, 30));
  slider->setValue(0.3);
  screen->addSubview(slider);

  // A truncated long line, a translucent overlay and page dots.
  auto longLine = label(Rect(10, 470, W - 20, 20),
                        "这是一段很长的文字，会在标签的末尾被截断并显示省略号 and more text that does not fit",
                        Font::systemFont(14), Color::black());
  screen->addSubview(longLine);
  auto footer = std::make_shared<View>(Rect(0, H - 60, W, 60));
  // The alpha belongs to the background colour alone, so the dots and the text on top are not
  // faded with it. The footer hangs from the bottom edge: on a screen lower than 550 it covers
  // part of the long line, which ends at 490.
  footer->setBackgroundColor(Color::black().withAlpha(0.45));
  auto dots = std::make_shared<PageControl>(Rect(0, 0, W, 37));
  dots->setNumberOfPages(4);
  dots->setCurrentPage(1);
  footer->addSubview(dots);
  footer->addSubview(label(Rect(0, 34, W, 20), "© Nimbra 演示", Font::named("Helvetica", 10),
                           Color::white(139 / 255.0), TextAlignment::Center));
  screen->addSubview(footer);

  // A failed write is reported on stderr with exit code 1; on success stdout carries just the
  // path, which a script can pick up.
  if (!render(*screen, out)) {
    std::fprintf(stderr, "could not write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
