/*
 * Checks the encryption of secrets under a hex key and the sealing of values and records to a
 * user's public key. Good input has to come back unchanged, while damaged text, a wrong key or a
 * malformed key has to end in a SettingsError. The data functions build the bad input and Qt Test
 * runs the paired test once per row. Each test makes its own keys or uses fixed ones, so the tests
 * can run in any order.
 */
#include "platform/errors.h"
#include "platform/secret_box.h"

#include <QRegularExpression>
#include <QTest>

class TestSecretBox : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void emptyStaysEmpty();
    void refusesWhatDoesNotDecrypt_data();
    void refusesWhatDoesNotDecrypt();
    void malformedKeys_data();
    void malformedKeys();
    void recordsSealedToAUser();
};

void TestSecretBox::roundTrip()
{
    const QString key = newSecretKeyHex();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());
    QVERIFY(newSecretKeyHex() != key);

    const QString plain = QStringLiteral("Пароль почты: ёЁ 123 !@#");
    const QString stored = encryptSecret(plain, key);
    QVERIFY(isEncryptedSecret(stored));
    QVERIFY(stored.startsWith(QLatin1String("sb1:")));
    QVERIFY(!stored.contains(QLatin1String("Пароль")));
    QCOMPARE(decryptSecret(stored, key), plain);
    // A fresh nonce each time: the same password never stores the same way twice.
    QVERIFY(encryptSecret(plain, key) != stored);
    // The key as it may come from a settings line: upper case, surrounded by blanks.
    QCOMPARE(decryptSecret(stored, QStringLiteral("  ") + key.toUpper() + QStringLiteral(" ")), plain);
}

void TestSecretBox::emptyStaysEmpty()
{
    QCOMPARE(encryptSecret(QString(), newSecretKeyHex()), QString());
    QCOMPARE(decryptSecret(QString(), newSecretKeyHex()), QString());
}

// Takes one good stored value apart and damages it in a different way per row, so that each
// failure has a single cause. The key here must be the one the test function uses when otherKey is
// false.
void TestSecretBox::refusesWhatDoesNotDecrypt_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("otherKey");
    const QString key = QString(64, QLatin1Char('a'));
    const QString good = encryptSecret(QStringLiteral("секрет"), key);
    // Skips the four characters of "sb1:", because only the rest is base64.
    const QByteArray box = QByteArray::fromBase64(good.mid(4).toLatin1());
    const auto storedOf = [](const QByteArray& b) { return QStringLiteral("sb1:") + QString::fromLatin1(b.toBase64()); };

    QByteArray flipped = box;
    // One flipped bit in the last byte keeps the length, so only a check of the content can notice
    // it.
    flipped[flipped.size() - 1] = char(flipped.at(flipped.size() - 1) ^ 1);
    QByteArray nonceFlipped = box;
    nonceFlipped[0] = char(nonceFlipped.at(0) ^ 0x80);

    QTest::newRow("another key") << good << true;
    QTest::newRow("ciphertext changed") << storedOf(flipped) << false;
    QTest::newRow("nonce changed") << storedOf(nonceFlipped) << false;
    QTest::newRow("cut short") << storedOf(box.left(box.size() - 3)) << false;
    // The first 24 bytes are the nonce, which leaves nothing after it to decrypt.
    QTest::newRow("only a nonce") << storedOf(box.left(24)) << false;
    QTest::newRow("not base64") << QStringLiteral("sb1:%%%") << false;
    QTest::newRow("plain text, never encrypted") << QStringLiteral("qwerty") << false;
}

void TestSecretBox::refusesWhatDoesNotDecrypt()
{
    QFETCH(QString, stored);
    QFETCH(bool, otherKey);
    // Both keys are 64 valid hex digits, so the "another key" row fails on the key's value and not
    // on its form.
    const QString key = otherKey ? QString(64, QLatin1Char('b')) : QString(64, QLatin1Char('a'));
    QVERIFY_THROWS_EXCEPTION(SettingsError, decryptSecret(stored, key));
}

void TestSecretBox::malformedKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("missing") << QString();
    QTest::newRow("too short") << QString(62, QLatin1Char('0'));
    QTest::newRow("too long") << QString(66, QLatin1Char('0'));
    QTest::newRow("not hex") << QString(63, QLatin1Char('0')) + QLatin1Char('g');
    // 31 + 2 + 31 is 64 characters, so a length check alone would let this pass. Blanks are
    // accepted around a key, as roundTrip shows, but not within it.
    QTest::newRow("blank inside") << QString(31, QLatin1Char('0')) + QStringLiteral("  ") + QString(31, QLatin1Char('0'));
}

void TestSecretBox::malformedKeys()
{
    QFETCH(QString, key);
    // Sealed under a well-formed key, so the refusal below can only be due to the malformed one.
    const QString stored = encryptSecret(QStringLiteral("x"), newSecretKeyHex());
    QVERIFY_THROWS_EXCEPTION(SettingsError, encryptSecret(QStringLiteral("x"), key));
    QVERIFY_THROWS_EXCEPTION(SettingsError, decryptSecret(stored, key));
}

void TestSecretBox::recordsSealedToAUser()
{
    const UserKeyPair pair = newUserKeyPair(QStringLiteral("вход"));
    const UserKeyPair other = newUserKeyPair(QStringLiteral("другой"));
    // The public key is the secret key's own; another pair's is not.
    QCOMPARE(publicKeyOf(pair.secretKey), pair.publicKey);
    QVERIFY(publicKeyOf(pair.secretKey) != other.publicKey);
    // Five bytes cannot be a secret key; the answer is an empty string, not an exception.
    QCOMPARE(publicKeyOf(QByteArray(5, 'x')), QString());

    const QByteArray record = R"({"password":"п","server":"s"})";
    const QString sealed = sealRecordToPublicKey(record, pair.publicKey);
    QVERIFY(isSealedRecord(sealed) && isSealedToUser(sealed) && !sealed.contains(QLatin1String("password")));
    QCOMPARE(openSealedRecord(sealed, pair.publicKey, pair.secretKey), record);
    // The other pair is consistent in itself, so this fails only because the record was sealed to
    // someone else.
    QVERIFY_THROWS_EXCEPTION(SettingsError, openSealedRecord(sealed, other.publicKey, other.secretKey));
    // The two sealed forms are not read for each other.
    QVERIFY_THROWS_EXCEPTION(SettingsError, openSealedValue(sealed, pair.publicKey, pair.secretKey));
    const QString value = sealToPublicKey(QStringLiteral("п"), pair.publicKey);
    QVERIFY(!isSealedRecord(value));
    QVERIFY_THROWS_EXCEPTION(SettingsError, openSealedRecord(value, pair.publicKey, pair.secretKey));
}

QTEST_MAIN(TestSecretBox)
#include "test_secret_box.moc"
