// The benchmarks' floor: a 500x500 Qt window with the duck and one line of text.
//
// It does what the game's main view needs at the very least and nothing more,
// so the game's figures can be read as "this much above what Qt itself costs".
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle("Pondlet floor");
    window.setFixedSize(500, 500);

    QLabel picture(&window);
    picture.setPixmap(QPixmap(QCoreApplication::applicationDirPath() + "/kaczka.png")
                          .scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture.setGeometry(200, 200, 100, 100);

    QLabel line("Pieniądze: 0", &window);
    line.move(0, 50);
    line.adjustSize();

    window.show();
    return app.exec();
}
