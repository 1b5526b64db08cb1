// Writes the document icon file: 16, 24, 32 and 48 pixel frames as 32-bit bitmaps, and a
// 256 pixel frame as PNG. The 16 pixel frame has a drawing of its own, made for that grid;
// the others are drawn from the large drawing.
//
//   tw-file-icon OUT.ico LARGE.svg SMALL16.svg

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QtEndian>
#include <cstdio>

namespace {

struct Frame {
    int size;
    QByteArray data;
};

template <typename T> void Put(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

QImage Draw(const QString& svg, int size) {
    return QIcon(svg).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A bitmap frame: header, colours bottom row first, then the transparency mask that readers
// without alpha use.
QByteArray Bitmap(const QImage& picture) {
    const int size = picture.width();
    const int maskRow = ((size + 31) / 32) * 4;
    QByteArray out;
    Put<quint32>(out, 40);
    Put<qint32>(out, size);
    Put<qint32>(out, size * 2); // colours and mask
    Put<quint16>(out, 1);
    Put<quint16>(out, 32);
    Put<quint32>(out, 0);
    Put<quint32>(out, size * size * 4 + maskRow * size);
    for (int i = 0; i < 4; ++i)
        Put<quint32>(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
            Put<quint32>(out, picture.pixel(x, y));
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(picture.pixel(x, y)) == 0)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

QByteArray Png(const QImage& picture) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return out;
}

QByteArray IconFile(const QList<Frame>& frames) {
    QByteArray out;
    Put<quint16>(out, 0);
    Put<quint16>(out, 1);
    Put<quint16>(out, static_cast<quint16>(frames.size()));
    auto offset = static_cast<quint32>(6 + 16 * frames.size());
    for (const Frame& frame : frames) {
        out.append(static_cast<char>(frame.size % 256)); // 256 is written as 0
        out.append(static_cast<char>(frame.size % 256));
        out.append('\0');
        out.append('\0');
        Put<quint16>(out, 1);
        Put<quint16>(out, 32);
        Put<quint32>(out, static_cast<quint32>(frame.data.size()));
        Put<quint32>(out, offset);
        offset += static_cast<quint32>(frame.data.size());
    }
    for (const Frame& frame : frames)
        out += frame.data;
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: tw-file-icon OUT.ico LARGE.svg SMALL16.svg\n");
        return 2;
    }
    const QString large = QString::fromLocal8Bit(argv[2]);
    const QString small = QString::fromLocal8Bit(argv[3]);
    QList<Frame> frames = {{16, Bitmap(Draw(small, 16))}};
    for (const int size : {24, 32, 48})
        frames.append({size, Bitmap(Draw(large, size))});
    frames.append({256, Png(Draw(large, 256))});

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(IconFile(frames)) < 0) {
        std::fprintf(stderr, "tw-file-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
