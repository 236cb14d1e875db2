/*
 * Renders a widget as PNG or SVG through one QSaveFile that stays open from construction to
 * Commit. The constructor, Paint and Commit run in that order, and each turns a Qt failure into an
 * exception.
 */
#include "chart/picture_file.hpp"

#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace mm1sim {

TPictureFile::TPictureFile(const std::string& path, TPictureFormat format)
    : Path(path), Format(format), File(QString::fromStdString(path))
{
    if (!File.open(QIODevice::WriteOnly))
        throw EOutputRefused("--output: '" + path + "' cannot be written: " + File.errorString().toStdString());
}

void TPictureFile::Paint(QWidget& view, const QString& title)
{
    if (Format == TPictureFormat::Png) {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            view.render(&painter);
        }
        if (!image.save(&File, "PNG"))
            throw Exception("cannot write " + Path + ": " + File.errorString().toStdString());
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&File);
        svg.setSize(view.size());
        svg.setViewBox(QRect(QPoint(0, 0), view.size()));
        svg.setTitle(title);
        // Fonts are sized in points; at the widget's resolution the text
        // takes the room the layout gave it.
        svg.setResolution(view.logicalDpiX());
        // Declared after the generator, so it is destroyed first and finishes the document while
        // svg still exists.
        QPainter painter(&svg);
        view.render(&painter);
    }
    // SVG painting returns no status, so a failed write shows only in the file's error state.
    if (File.error() != QFileDevice::NoError)
        throw Exception("cannot write " + Path + ": " + File.errorString().toStdString());
}

void TPictureFile::Commit()
{
    if (!File.commit())
        throw Exception("cannot write " + Path + ": " + File.errorString().toStdString());
}

} // namespace mm1sim
