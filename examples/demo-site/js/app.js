// Counts the characters of the message field.
document.addEventListener('DOMContentLoaded', function () {
  var box = document.querySelector('textarea[name=message]');
  if (!box) return;
  box.addEventListener('input', function () {
    box.title = box.value.length + ' characters';
  });
});
