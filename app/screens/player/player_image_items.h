#pragma once

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "image_item.h"
#include "player_images.h"

#include <functional>
#include <optional>

// The player's own pictures, each drawn as an ImageItem at the item's size.
class PlayerImageItem : public ImageItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using ImageItem::ImageItem;

signals:
    // Any property that only changes how the picture looks.
    void lookChanged();

protected:
    virtual QImage make(QSize pixelSize, qreal pixelRatio) = 0;
    Picture draw(qreal pixelRatio) override;
    // Sets a property that changes the look, and asks for a new picture when it changed.
    template <typename T>
    void change(T& field, const T& value)
    {
        if (field == value) return;
        field = value;
        emit lookChanged();
        redraw();
    }
    // Reads a picture on a pool thread and hands it (null when unreadable) to `done` on the UI
    // thread; a later call for the same item makes the earlier answer be dropped. An item whose
    // place is not shown (its parent hidden: the player before its first song) reads nothing
    // until it is: the pictures are megabytes each once decoded. (The item's own visibility does
    // not count: a layer may hide itself until its picture is ready.)
    void readPicture(const QUrl& url, int maxSide, std::function<void(QImage)> done);
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    struct Read {
        QUrl url;
        int maxSide = 0;
        std::function<void(QImage)> done;
    };
    void startRead(Read read);
    void readWhenShown();

    int m_reads = 0;
    std::optional<Read> m_waiting; // the read asked for while the item's place was hidden
    QMetaObject::Connection m_parentShown;
};

// The player's backdrop: the dominant colour, the cover (or the default cover) cropped to fill
// the panel, scaled and blurred with graded edges, and the veil, cut to rounded corners.
class PlayerBackdrop : public PlayerImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QColor dominantColor MEMBER m_dominant WRITE setDominantColor NOTIFY lookChanged)
    Q_PROPERTY(double pictureScale MEMBER m_scale WRITE setPictureScale NOTIFY lookChanged)
    Q_PROPERTY(double blurStrength MEMBER m_blurStrength WRITE setBlurStrength NOTIFY lookChanged)
    Q_PROPERTY(double topEdge MEMBER m_topEdge WRITE setTopEdge NOTIFY lookChanged)
    Q_PROPERTY(double bottomEdge MEMBER m_bottomEdge WRITE setBottomEdge NOTIFY lookChanged)
    Q_PROPERTY(double radius MEMBER m_radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(double veil MEMBER m_veil WRITE setVeil NOTIFY lookChanged)
public:
    using PlayerImageItem::PlayerImageItem;

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    // The picture has been read (or could not be).
    bool ready() const { return m_ready; }

    void setDominantColor(const QColor& c) { change(m_dominant, c); }
    void setPictureScale(double v) { change(m_scale, v); }
    void setBlurStrength(double v) { change(m_blurStrength, v); }
    void setTopEdge(double v) { change(m_topEdge, v); }
    void setBottomEdge(double v) { change(m_bottomEdge, v); }
    void setRadius(double v) { change(m_radius, v); }
    void setVeil(double v) { change(m_veil, v); }

signals:
    void sourceChanged();
    void readyChanged();

protected:
    QImage make(QSize pixelSize, qreal pixelRatio) override;

private:
    QUrl m_source;
    QImage m_picture;
    bool m_ready = false;
    QColor m_dominant = QColor(0x42, 0x42, 0x42);
    double m_scale = 1, m_blurStrength = 0, m_topEdge = 0, m_bottomEdge = 0, m_radius = 0, m_veil = 0;
};

// The record's label, the cover seen through the disc's hole. Made once for a cover and a size;
// the record turns it.
class RecordLabel : public PlayerImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(bool coverReady READ coverReady NOTIFY coverReadyChanged)
    // The label's size as a share of the record's.
    Q_PROPERTY(double share READ share CONSTANT)
public:
    using PlayerImageItem::PlayerImageItem;

    QUrl cover() const { return m_cover; }
    void setCover(const QUrl& cover);
    bool coverReady() const { return !m_picture.isNull(); }
    static double share() { return player_images::kRecordLabelShare; }

signals:
    void coverChanged();
    void coverReadyChanged();

protected:
    QImage make(QSize pixelSize, qreal pixelRatio) override;

private:
    QUrl m_cover;
    QImage m_picture;
};

// The record's sheen: the effect picture turned by `turns`, in `tint`, kept to the bright
// diagonal band. Made again for each step of the record.
class RecordSheen : public PlayerImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor tint MEMBER m_tint WRITE setTint NOTIFY lookChanged)
    Q_PROPERTY(double turns MEMBER m_turns WRITE setTurns NOTIFY lookChanged)
    // The effect picture has been read.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    using PlayerImageItem::PlayerImageItem;

    bool ready() const { return !m_effect.isNull(); }

    void setTint(const QColor& tint) { change(m_tint, tint); }
    void setTurns(double turns) { change(m_turns, turns); }

signals:
    void readyChanged();

protected:
    QImage make(QSize pixelSize, qreal pixelRatio) override;
    void componentComplete() override;

private:
    QColor m_tint = Qt::white;
    double m_turns = 0;
    QImage m_effect;
    QImage m_tinted; // the effect in the tint, at the last size made
    QColor m_tintedWith;
};

// A soft glow (a shadow, in a dark colour) around a rounded rectangle, `glowRadius` beyond it.
class PanelGlow : public PlayerImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double glowRadius MEMBER m_glowRadius WRITE setGlowRadius NOTIFY lookChanged)
    Q_PROPERTY(double cornerRadius MEMBER m_cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY lookChanged)
public:
    using PlayerImageItem::PlayerImageItem;

    void setGlowRadius(double v) { change(m_glowRadius, v); }
    void setCornerRadius(double v) { change(m_cornerRadius, v); }
    void setColor(const QColor& v) { change(m_color, v); }

protected:
    QImage make(QSize pixelSize, qreal pixelRatio) override;

private:
    double m_glowRadius = 0, m_cornerRadius = 0;
    QColor m_color = Qt::black;
};
